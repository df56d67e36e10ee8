#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace GlimraSDK {

// The core's one recursive lock and its weak reference to itself; see the capture rule in
// core/README.md. Every collaborator receives it.
class Lifeline {
public:
    using Lock = std::lock_guard<std::recursive_mutex>;

    Lifeline() = default;
    Lifeline(const Lifeline &) = delete;
    Lifeline &operator=(const Lifeline &) = delete;

    std::recursive_mutex &mutex() { return mutex_; }

    // Called once the core is owned through a shared reference.
    void attach(const std::weak_ptr<void> &core) {
        // A reference to the core that points at this lifeline, made once instead of per guard.
        if (const std::shared_ptr<void> strong = core.lock()) {
            self_ = std::shared_ptr<Lifeline>(strong, this);
        }
    }
    // From now on guarded callbacks do nothing.
    void end() { ended_ = true; }
    bool ended() const { return ended_; }

    // Wraps a callback that may outlive the core (anything handed to the platform layer). The
    // wrapper holds the core weakly; while it runs it keeps the whole core alive and holds the
    // lock, so `this` of any collaborator is valid inside. Once the core is gone or ended it
    // does nothing.
    template <class Callback>
    auto guard(Callback callback) {
        return [weak = self_, callback = std::move(callback)](auto &&...args) {
            const std::shared_ptr<Lifeline> life = weak.lock();
            if (!life || life->ended_) {
                return;
            }
            Lock lock(life->mutex_);
            callback(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::recursive_mutex mutex_;
    std::weak_ptr<Lifeline> self_;
    bool ended_ = false;
};

} // namespace GlimraSDK
