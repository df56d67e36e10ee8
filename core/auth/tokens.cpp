#include "auth/identity_requests.h"
#include "auth/login.h"

namespace GlimraSDK {

void Login::install_tokens(JsonBase &token_answer) {
    AuthorizationResult tokens;
    tokens.access_token = token_answer.at("access_token").as_u16string();
    tokens.refresh_token = token_answer.at("refresh_token").as_u16string();
    tokens.scopes = token_answer.at("scope").as_u16string_list();
    authorization_slot_.set(std::move(tokens));
    auth_status_ = AuthStatus::LoggedIn;
}

void Login::refresh_tokens() {
    Lifeline::Lock lock(life_.mutex());
    const AuthorizationResult *tokens = authorization_slot_.get();
    if (tokens == nullptr) {
        return;
    }
    const std::u16string refresh_token = tokens->refresh_token;
    authorization_slot_.clear();
    platform_.web_request(RequestVerb::POST, IdentityRequests::refresh_url(), IdentityRequests::form_content_type,
            std::u16string_view(), std::u16string_view(), IdentityRequests::refresh_body(refresh_token, client_id_),
            life_.guard([this](const WebRequestResult &result) { on_refresh_answer(result); }),
            life_.guard([this](const std::exception &) { on_refresh_failure(); }));
}

void Login::on_refresh_answer(const WebRequestResult &result) {
    Lifeline::Lock lock(life_.mutex());
    if (result.status == 400) {
        forget_login();
        return;
    }
    const std::u16string_view body = text_of(result.body);
    Json answer(body);
    install_tokens(answer);
    store_credentials(body);
}

// The tokens are gone, so the status says so: a game that checks it asks the player to log in
// again, and the calls waiting for tokens are sent after that login.
void Login::on_refresh_failure() {
    Lifeline::Lock lock(life_.mutex());
    reset_device_code_slot();
    if (auth_status_ == AuthStatus::LoggedIn && !authorization_slot_.has_value()) {
        auth_status_ = AuthStatus::LoggedOut;
    }
}

void Login::forget_login() {
    auth_status_ = AuthStatus::LoggedOut;
    authorization_slot_.clear();
    reset_device_code_slot();
    hooks_.login_forgotten();
    clear_credentials();
}

void Login::reset_device_code_slot() {
    if (device_code_slot_.is_settled()) {
        device_code_slot_.reset();
    }
}

} // namespace GlimraSDK
