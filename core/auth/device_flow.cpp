#include <stdexcept>

#include "api/bad_http_response_exception.h"
#include "api/glimra_sdk_api_impl.h"
#include "auth/identity_requests.h"

namespace GlimraSDK {

namespace {
constexpr std::u16string_view no_authorization;
constexpr std::u16string_view no_client_id;
} // namespace

void GlimraSDKApiImpl::start_device_flow(const std::u16string &scopes) {
    log(0, "Starting authorization flow");
    auth_status_ = AuthStatus::Loading;
    auto self = shared_from_this();
    platform_->web_request(RequestVerb::POST, IdentityRequests::device_code_url(),
            IdentityRequests::form_content_type, no_client_id, no_authorization,
            IdentityRequests::device_code_body(client_id_, scopes),
            [self](const WebRequestResult &result) { self->on_device_code_answer(result); },
            [self](const std::exception &error) { self->on_device_code_failure(error); });
}

void GlimraSDKApiImpl::on_device_code_answer(const WebRequestResult &result) {
    Lock lock(api_lock_);
    if (result.status != 200) {
        throw std::runtime_error(BadHttpResponseException::from_result(result).what());
    }
    Json answer(text_of(result.body));
    AuthenticationInfoInternal info;
    info.uri = answer.at("verification_uri").as_u16string();
    info.user_code = answer.at("user_code").as_u16string();
    info.device_code = answer.at("device_code").as_u16string();
    info.interval = static_cast<int32_t>(answer.at("interval").as_int());
    device_code_slot_.resolve(std::move(info));
    auth_status_ = AuthStatus::WaitingForCode;
    send_token_poll();
}

void GlimraSDKApiImpl::on_device_code_failure(const std::exception &error) {
    Lock lock(api_lock_);
    auth_status_ = AuthStatus::LoggedOut;
    device_code_slot_.reject(error);
    device_code_slot_.reset();
}

void GlimraSDKApiImpl::send_token_poll() {
    Lock lock(api_lock_);
    const std::u16string device_code = device_code_slot_.get().device_code;
    auto self = shared_from_this();
    platform_->web_request(RequestVerb::POST, IdentityRequests::token_poll_url(),
            IdentityRequests::form_content_type, no_client_id, no_authorization,
            IdentityRequests::token_poll_body(client_id_, device_code),
            [self](const WebRequestResult &result) { self->on_token_poll_answer(result); },
            [self](const std::exception &error) { self->on_token_poll_failure(error); });
}

void GlimraSDKApiImpl::on_token_poll_answer(const WebRequestResult &result) {
    Lock lock(api_lock_);
    const std::u16string_view body = text_of(result.body);
    Json answer(body);
    try {
        install_tokens(answer);
    } catch (const JsonMissingKeyError &) {
        if (answer.at("message").as_string_view() != "authorization_pending") {
            throw;
        }
        const int32_t interval_ms = device_code_slot_.get().interval * 1000;
        auto self = shared_from_this();
        platform_->delayed_call(interval_ms, [self] { self->send_token_poll(); },
                [self](const std::exception &error) { self->on_token_poll_failure(error); });
        return;
    }
    store_credentials(body);
}

void GlimraSDKApiImpl::on_token_poll_failure(const std::exception &error) {
    Lock lock(api_lock_);
    reset_device_code_slot();
    auth_status_ = AuthStatus::LoggedOut;
    log(1, "Fatal error when waiting for code result: %s", std::string(error.what()));
}

void GlimraSDKApiImpl::reset_device_code_slot() {
    if (device_code_slot_.is_settled()) {
        device_code_slot_.reset();
    }
}

} // namespace GlimraSDK
