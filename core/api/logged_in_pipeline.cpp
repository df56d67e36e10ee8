/*
 * Sends authenticated requests and decides what each answer means. run() stores the callbacks in
 * the call, submit() waits for authorization, and perform() sends the request, whose result goes
 * to classify() or on_transport_failure(). Both may lead back to submit(), so a resend picks up
 * the authorization current at that time. The call object carries the retry state from one round
 * to the next.
 */
#include "api/logged_in_pipeline.h"

#include "api/bad_http_response_exception.h"

namespace GlimraSDK {

LoggedInPipeline::LoggedInPipeline(Lifeline &life, PAL::PlatformAbstractionLayer &platform, Login &login) :
        life_(life),
        platform_(platform),
        login_(login) {}

void LoggedInPipeline::run(std::shared_ptr<LoggedInApiCall> call, ResponseHandler on_response, Reject reject,
        std::u16string authorization_override) {
    Lifeline::Lock lock(life_.mutex());
    call->on_response = std::move(on_response);
    call->reject = std::move(reject);
    call->authorization_override = std::move(authorization_override);
    submit(call);
}

void LoggedInPipeline::submit(const std::shared_ptr<LoggedInApiCall> &call) {
    // The waiter sits in the core's own slot, so it may name the pipeline plainly.
    login_.when_authorized([this, call](const AuthorizationResult &authorization) { perform(call, authorization); });
}

void LoggedInPipeline::perform(const std::shared_ptr<LoggedInApiCall> &call, const AuthorizationResult &authorization) {
    Lifeline::Lock lock(life_.mutex());
    std::u16string authorization_value;
    if (call->carries_token) {
        authorization_value = call->authorization_override.empty() ? u"Bearer " + authorization.access_token
                                                                   : call->authorization_override;
    }
    // Both callbacks share ownership of the call, which keeps it alive until the platform answers.
    // The recursive lock lets that answer arrive on this thread before web_request returns.
    platform_.web_request(call->verb, call->url, call->content_type, login_.client_id(), authorization_value,
            call->body, life_.guard([this, call](const WebRequestResult &result) { classify(call, result); }),
            life_.guard([this, call](const std::exception &error) { on_transport_failure(call, error); }));
}

void LoggedInPipeline::classify(const std::shared_ptr<LoggedInApiCall> &call, const WebRequestResult &result) {
    const int32_t status = result.status;
    // The flag allows one refresh per call, so a token that is refused again cannot cause an
    // endless loop. A second 401 falls through to the checks below.
    if (status == 401 && !call->refreshed_after_401) {
        login_.refresh_tokens();
        call->refreshed_after_401 = true;
        // Waits on the slot the refresh just cleared, so it goes out with the new token.
        call->authorization_override.clear();
        submit(call);
        return;
    }
    // A 404 counts as an answer, so on_response has to check the status and not assume success.
    const bool handled = (status >= 200 && status <= 299) || status == 404 || (status == 403 && call->accept_403);
    if (handled) {
        call->on_response(result);
        return;
    }
    // The order matters: schedule_retry() uses up a retry, so it must run only for temporary
    // statuses.
    if (RetryPolicy::is_temporary(status) && schedule_retry(call)) {
        return;
    }
    call->reject(BadHttpResponseException::from_result(result));
}

void LoggedInPipeline::on_transport_failure(const std::shared_ptr<LoggedInApiCall> &call, const std::exception &error) {
    if (!schedule_retry(call)) {
        call->reject(error);
    }
}

// Returns false once the retries are used up, leaving the caller to reject. With a limit of 3, a
// call is sent at most four times, plus one resend after a 401, which is not counted here.
bool LoggedInPipeline::schedule_retry(const std::shared_ptr<LoggedInApiCall> &call) {
    if (call->retry_count >= RetryPolicy::max_retries) {
        return false;
    }
    ++call->retry_count;
    platform_.delayed_call(RetryPolicy::delay_ms, life_.guard([this, call] { submit(call); }),
            [](const std::exception &) {});
    return true;
}

} // namespace GlimraSDK
