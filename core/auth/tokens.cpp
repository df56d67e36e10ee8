#include "api/glimra_sdk_api_impl.h"
#include "auth/identity_requests.h"

namespace GlimraSDK {

void GlimraSDKApiImpl::install_tokens(JsonBase &token_answer) {
    AuthorizationResult tokens;
    tokens.access_token = token_answer.at("access_token").as_u16string();
    tokens.refresh_token = token_answer.at("refresh_token").as_u16string();
    tokens.scopes = token_answer.at("scope").as_u16string_list();
    authorization_slot_.set(std::move(tokens));
    auth_status_ = AuthStatus::LoggedIn;
}

void GlimraSDKApiImpl::refresh_tokens() {
    Lock lock(api_lock_);
    const AuthorizationResult *tokens = authorization_slot_.get();
    if (tokens == nullptr) {
        return;
    }
    const std::u16string refresh_token = tokens->refresh_token;
    authorization_slot_.clear();
    auto self = shared_from_this();
    platform_->web_request(RequestVerb::POST, IdentityRequests::refresh_url(), IdentityRequests::form_content_type,
            std::u16string_view(), std::u16string_view(), IdentityRequests::refresh_body(refresh_token, client_id_),
            [self](const WebRequestResult &result) { self->on_refresh_answer(result); },
            [self](const std::exception &) {
                Lock lock(self->api_lock_);
                self->reset_device_code_slot();
            });
}

void GlimraSDKApiImpl::on_refresh_answer(const WebRequestResult &result) {
    Lock lock(api_lock_);
    if (result.status == 400) {
        forget_login();
        return;
    }
    const std::u16string_view body = text_of(result.body);
    Json answer(body);
    install_tokens(answer);
    store_credentials(body);
}

void GlimraSDKApiImpl::forget_login() {
    auth_status_ = AuthStatus::LoggedOut;
    authorization_slot_.clear();
    reset_device_code_slot();
    forget_rest_state_of_login();
    end_event_session_of_login();
    clear_credentials();
}

} // namespace GlimraSDK
