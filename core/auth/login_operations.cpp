/*
 * Connects callers to the login state through three slots, for startup, the device code and the
 * tokens, whose waiters run once a slot is filled. The operations take the life_ mutex before they
 * touch slots or status.
 */
#include "auth/login.h"

namespace GlimraSDK {

Login::Login(Lifeline &life, PAL::PlatformAbstractionLayer &platform, const Log &log, std::u16string_view client_id,
        Hooks hooks) :
        life_(life),
        platform_(platform),
        log_(log),
        hooks_(std::move(hooks)),
        client_id_(client_id) {}

// The state is copied under the lock and delivered after its release, so the callback does not run
// with the mutex held by this method. During a refresh the token slot is empty, so the status can
// be LoggedIn while no scopes are filled in.
void Login::get_auth_state(Resolve<AuthState> resolve, Reject) {
    AuthState state;
    {
        Lifeline::Lock lock(life_.mutex());
        state.status = auth_status_;
        if (const auto *tokens = authorization_slot_.get()) {
            state.scopes = tokens->scopes;
        }
    }
    resolve(state);
}

void Login::get_authentication_info(std::u16string_view scopes, Resolve<AuthenticationInfo> resolve, Reject reject) {
    // Waiting for startup lets a saved login be found before a new flow is begun. The scopes are
    // copied because the caller's view may be gone by then.
    auto continue_after_startup = [this, scopes = std::u16string(scopes), resolve = std::move(resolve),
                                          reject = std::move(reject)](const VoidResult &) {
        Lifeline::Lock lock(life_.mutex());
        if (authorization_slot_.has_value()) {
            log_.write(LogLevel::Info, "Already authenticated!");
            resolve(AuthenticationInfo{});
            return;
        }
        const bool first_waiter =
                device_code_slot_.when_settled([resolve](const AuthenticationInfoInternal &info) { resolve(info); },
                        reject);
        // Later callers share the flow under way and its code, so their scopes are not sent.
        if (first_waiter && device_code_slot_.is_pending()) {
            start_device_flow(scopes);
        }
    };
    Lifeline::Lock lock(life_.mutex());
    startup_slot_.when_ready(std::move(continue_after_startup));
}

void Login::log_out(ResolveNothing resolve, Reject) {
    {
        Lifeline::Lock lock(life_.mutex());
        forget_login();
    }
    resolve();
}

// The refresh empties the slot first, so the callback gets the new token and not the old one. With
// no tokens held, nothing is sent and the callback waits for the next login.
void Login::refresh_access_token(std::function<void(std::u16string_view)> resolve) {
    Lifeline::Lock lock(life_.mutex());
    refresh_tokens();
    authorization_slot_.when_ready(
            [resolve = std::move(resolve)](const AuthorizationResult &tokens) { resolve(tokens.access_token); });
}

void Login::when_authorized(std::function<void(const AuthorizationResult &)> waiter) {
    Lifeline::Lock lock(life_.mutex());
    authorization_slot_.when_ready(std::move(waiter));
}

void Login::drop_waiters() {
    Lifeline::Lock lock(life_.mutex());
    startup_slot_.drop_waiters();
    device_code_slot_.drop_waiters();
    authorization_slot_.drop_waiters();
}

} // namespace GlimraSDK
