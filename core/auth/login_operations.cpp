#include "api/glimra_sdk_api_impl.h"

namespace GlimraSDK {

void GlimraSDKApiImpl::get_auth_state(Resolve<AuthState> resolve, Reject) {
    AuthState state;
    {
        Lock lock(api_lock_);
        state.status = auth_status_;
        if (const auto *tokens = authorization_slot_.get()) {
            state.scopes = tokens->scopes;
        }
    }
    resolve(state);
}

void GlimraSDKApiImpl::get_authentication_info(std::u16string_view scopes, Resolve<AuthenticationInfo> resolve,
        Reject reject) {
    auto self = shared_from_this();
    auto continue_after_startup = [self, scopes = std::u16string(scopes), resolve = std::move(resolve),
                                          reject = std::move(reject)](const VoidResult &) {
        Lock lock(self->api_lock_);
        if (self->authorization_slot_.has_value()) {
            self->log(1, "Already authenticated!");
            resolve(AuthenticationInfo{});
            return;
        }
        const bool first_waiter = self->device_code_slot_.when_settled(
                [resolve](const AuthenticationInfoInternal &info) { resolve(info); }, reject);
        if (first_waiter && self->device_code_slot_.is_pending()) {
            self->start_device_flow(scopes);
        }
    };
    Lock lock(api_lock_);
    startup_slot_.when_ready(std::move(continue_after_startup));
}

void GlimraSDKApiImpl::log_out(ResolveNothing resolve, Reject) {
    {
        Lock lock(api_lock_);
        forget_login();
    }
    resolve();
}

} // namespace GlimraSDK
