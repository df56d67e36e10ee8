/*
 * Runs the device-code login: requests a code, hands it to the waiters on device_code_slot_, then
 * polls until tokens arrive or a poll fails. Each step starts from the callback of the one before,
 * so polls do not overlap. auth_status_ goes from Loading to WaitingForCode and ends as LoggedIn
 * or LoggedOut. The code slot has to stay resolved while polling, because each poll reads the
 * device code from it.
 */
#include <algorithm>
#include <stdexcept>

#include "api/bad_http_response_exception.h"
#include "auth/identity_requests.h"
#include "auth/login.h"

namespace GlimraSDK {

namespace {
constexpr std::u16string_view no_authorization;
constexpr std::u16string_view no_client_id;
// Whatever interval the answer names, polls are neither a flood nor forgotten.
constexpr int64_t shortest_poll_interval_seconds = 1;
constexpr int64_t longest_poll_interval_seconds = 3600;
} // namespace

void Login::start_device_flow(const std::u16string &scopes) {
    log_.write(LogLevel::Debug, "Starting authorization flow");
    auth_status_ = AuthStatus::Loading;
    platform_.web_request(RequestVerb::POST, IdentityRequests::device_code_url(), IdentityRequests::form_content_type,
            no_client_id, no_authorization, IdentityRequests::device_code_body(client_id_, scopes),
            life_.guard([this](const WebRequestResult &result) { on_device_code_answer(result); }),
            life_.guard([this](const std::exception &error) { on_device_code_failure(error); }));
}

void Login::on_device_code_answer(const WebRequestResult &result) {
    Lifeline::Lock lock(life_.mutex());
    if (result.status != 200) {
        throw std::runtime_error(BadHttpResponseException::from_result(result).what());
    }
    Json answer(text_of(result.body));
    AuthenticationInfoInternal info;
    info.uri = answer.at("verification_uri").as_u16string();
    info.user_code = answer.at("user_code").as_u16string();
    info.device_code = answer.at("device_code").as_u16string();
    // Clamped while still 64 bits wide, so the cast cannot cut the number: 0 becomes 1 and 7200
    // becomes 3600.
    info.interval = static_cast<int32_t>(
            std::clamp(answer.at("interval").as_int(), shortest_poll_interval_seconds, longest_poll_interval_seconds));
    // Resolved before the first poll, which takes its device code from this slot.
    device_code_slot_.resolve(std::move(info));
    auth_status_ = AuthStatus::WaitingForCode;
    send_token_poll();
}

void Login::on_device_code_failure(const std::exception &error) {
    Lifeline::Lock lock(life_.mutex());
    auth_status_ = AuthStatus::LoggedOut;
    // Rejecting first tells the waiters; the reset then leaves a fresh slot, so the next request
    // for a code can start a new flow.
    device_code_slot_.reject(error);
    device_code_slot_.reset();
}

// Takes a lock that on_device_code_answer already holds, so the mutex must allow the same thread
// to lock it again.
void Login::send_token_poll() {
    Lifeline::Lock lock(life_.mutex());
    const std::u16string device_code = device_code_slot_.get().device_code;
    platform_.web_request(RequestVerb::POST, IdentityRequests::token_poll_url(), IdentityRequests::form_content_type,
            no_client_id, no_authorization, IdentityRequests::token_poll_body(client_id_, device_code),
            life_.guard([this](const WebRequestResult &result) { on_token_poll_answer(result); }),
            life_.guard([this](const std::exception &error) { on_token_poll_failure(error); }));
}

void Login::on_token_poll_answer(const WebRequestResult &result) {
    Lifeline::Lock lock(life_.mutex());
    const std::u16string_view body = text_of(result.body);
    Json answer(body);
    // The body decides, not the status. An answer without tokens throws before anything is
    // installed; only the message authorization_pending leads to another poll, and any other
    // message ends the flow.
    try {
        install_tokens(answer);
    } catch (const JsonMissingKeyError &) {
        if (answer.at("message").as_string_view() != "authorization_pending") {
            throw;
        }
        // At the longest interval this is 3600 * 1000 = 3,600,000 ms, which fits the 32-bit delay.
        const int64_t interval_ms = int64_t{device_code_slot_.get().interval} * 1000;
        platform_.delayed_call(static_cast<int32_t>(interval_ms), life_.guard([this] { send_token_poll(); }),
                life_.guard([this](const std::exception &error) { on_token_poll_failure(error); }));
        return;
    }
    // The answer is saved as received, so the next start can parse it with the same read_tokens.
    store_credentials(body);
}

void Login::on_token_poll_failure(const std::exception &error) {
    Lifeline::Lock lock(life_.mutex());
    reset_device_code_slot();
    auth_status_ = AuthStatus::LoggedOut;
    log_.write(LogLevel::Info, "Fatal error when waiting for code result: %s", std::string(error.what()));
}

} // namespace GlimraSDK
