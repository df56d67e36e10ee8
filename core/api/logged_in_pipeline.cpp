#include "api/bad_http_response_exception.h"
#include "api/glimra_sdk_api_impl.h"

namespace GlimraSDK {

namespace {
constexpr int32_t max_retries = 3;
constexpr int32_t retry_delay_ms = 1000;
} // namespace

void GlimraSDKApiImpl::run_logged_in_call(std::shared_ptr<LoggedInApiCall> call, ResponseHandler on_response,
        Reject reject, std::u16string authorization_override) {
    Lock lock(api_lock_);
    // Weak: the slot belongs to the core, and a waiter holding the core would keep it alive for good
    // when nobody logs in.
    authorization_slot_.when_ready([weak = weak_from_this(), call = std::move(call),
                                           on_response = std::move(on_response), reject = std::move(reject),
                                           authorization_override = std::move(authorization_override)](
                                           const AuthorizationResult &authorization) {
        if (auto self = weak.lock()) {
            self->perform_logged_in_call(call, on_response, reject, authorization_override, authorization);
        }
    });
}

void GlimraSDKApiImpl::perform_logged_in_call(const std::shared_ptr<LoggedInApiCall> &call,
        const ResponseHandler &on_response, const Reject &reject, const std::u16string &authorization_override,
        const AuthorizationResult &authorization) {
    Lock lock(api_lock_);
    const std::u16string authorization_value =
            authorization_override.empty() ? u"Bearer " + authorization.access_token : authorization_override;
    auto self = shared_from_this();
    platform_->web_request(call->verb, call->url, call->content_type, client_id_, authorization_value, call->body,
            [self, call, on_response, reject, authorization_override](const WebRequestResult &result) {
                self->classify_result(call, on_response, reject, authorization_override, result);
            },
            [self, call, on_response, reject, authorization_override](const std::exception &error) {
                self->handle_transport_failure(call, on_response, reject, authorization_override, error);
            });
}

void GlimraSDKApiImpl::classify_result(const std::shared_ptr<LoggedInApiCall> &call,
        const ResponseHandler &on_response, const Reject &reject, const std::u16string &authorization_override,
        const WebRequestResult &result) {
    Lock lock(api_lock_);
    const int32_t status = result.status;
    if (status == 401 && !call->refreshed_after_401) {
        refresh_tokens();
        call->refreshed_after_401 = true;
        // Waits on the slot the refresh just cleared, so it goes out with the new token.
        run_logged_in_call(call, on_response, reject);
        return;
    }
    const bool handled = (status >= 200 && status <= 299) || status == 404 || (status == 403 && call->accept_403);
    if (handled) {
        on_response(result);
        return;
    }
    const bool temporary = status == 429 || (status >= 500 && status <= 599);
    if (temporary && schedule_retry(call, on_response, reject, authorization_override)) {
        return;
    }
    reject(BadHttpResponseException::from_result(result));
}

void GlimraSDKApiImpl::handle_transport_failure(const std::shared_ptr<LoggedInApiCall> &call,
        const ResponseHandler &on_response, const Reject &reject, const std::u16string &authorization_override,
        const std::exception &error) {
    Lock lock(api_lock_);
    if (!schedule_retry(call, on_response, reject, authorization_override)) {
        reject(error);
    }
}

bool GlimraSDKApiImpl::schedule_retry(const std::shared_ptr<LoggedInApiCall> &call,
        const ResponseHandler &on_response, const Reject &reject, const std::u16string &authorization_override) {
    if (call->retry_count >= max_retries) {
        return false;
    }
    ++call->retry_count;
    platform_->delayed_call(retry_delay_ms,
            [self = shared_from_this(), call, on_response, reject, authorization_override] {
                self->run_logged_in_call(call, on_response, reject, authorization_override);
            },
            [](const std::exception &) {});
    return true;
}

} // namespace GlimraSDK
