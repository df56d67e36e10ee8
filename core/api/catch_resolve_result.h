/*
 * Joins a resolve and reject pair into one callable, so a handler that fails while processing its
 * value reports through the same path as a failed operation.
 */
#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace GlimraSDK {

// A resolve callback whose exceptions go to the matching reject callback.
template <class T>
class CatchResolveResult {
public:
    CatchResolveResult(std::function<void(const T &)> resolve, std::function<void(const std::exception &)> reject) :
            resolve_(std::move(resolve)),
            reject_(std::move(reject)) {}

    void operator()(const T &value) const {
        try {
            resolve_(value);
        } catch (const std::exception &error) {
            // Whatever reject_ throws, or resolve_ throws that is not a std::exception, reaches
            // the caller.
            reject_(error);
        }
    }

private:
    std::function<void(const T &)> resolve_;
    std::function<void(const std::exception &)> reject_;
};

} // namespace GlimraSDK
