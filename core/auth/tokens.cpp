/*
 * Covers the life of the tokens: parsing, installing, refreshing and forgetting. A refresh empties
 * authorization_slot_, so calls that need a token wait there until install_tokens fills it again.
 * Each refresh carries the tokens_generation_ it began with, and its callbacks stop once that
 * number has moved on. A 400 counts as a refusal; other failures are retried with backoff until
 * the retry span is used up.
 */
#include "auth/identity_requests.h"
#include "auth/login.h"

namespace GlimraSDK {

namespace {
// A short outage must not cost the login; an identity host out of reach for this long does.
constexpr auto refresh_retry_span = std::chrono::minutes(5);
} // namespace

// Reads all three fields before anything is installed, so a missing key throws and leaves the
// present state as it was. on_token_poll_answer relies on that throw.
AuthorizationResult Login::read_tokens(JsonBase &token_answer) {
    AuthorizationResult tokens;
    tokens.access_token = token_answer.at("access_token").as_u16string();
    tokens.refresh_token = token_answer.at("refresh_token").as_u16string();
    tokens.scopes = token_answer.at("scope").as_u16string_list();
    return tokens;
}

void Login::install_tokens(JsonBase &token_answer) {
    install_tokens(read_tokens(token_answer));
}

void Login::install_tokens(AuthorizationResult tokens) {
    // Moved on before the slot is filled, so a refresh begun by a waiter carries the new number
    // and a late answer to an older one is dropped.
    ++tokens_generation_;
    authorization_slot_.set(std::move(tokens));
    auth_status_ = AuthStatus::LoggedIn;
}

void Login::refresh_tokens() {
    Lifeline::Lock lock(life_.mutex());
    const AuthorizationResult *tokens = authorization_slot_.get();
    // Also covers several calls that meet a 401 together: the first empties the slot, and the
    // others find nothing to refresh.
    if (tokens == nullptr) {
        return;
    }
    // Copied first, because clear() empties the slot that tokens points into.
    const std::u16string refresh_token = tokens->refresh_token;
    authorization_slot_.clear();
    refresh_failing_since_.reset();
    refresh_backoff_.reset();
    send_refresh(refresh_token, tokens_generation_);
}

void Login::send_refresh(const std::u16string &refresh_token, uint64_t generation) {
    platform_.web_request(RequestVerb::POST, IdentityRequests::refresh_url(), IdentityRequests::form_content_type,
            std::u16string_view(), std::u16string_view(), IdentityRequests::refresh_body(refresh_token, client_id_),
            life_.guard([this, refresh_token, generation](const WebRequestResult &result) {
                on_refresh_answer(refresh_token, generation, result);
            }),
            life_.guard([this, refresh_token, generation](const std::exception &error) {
                on_refresh_failure(refresh_token, generation, error);
            }));
}

void Login::on_refresh_answer(const std::u16string &refresh_token, uint64_t generation,
        const WebRequestResult &result) {
    Lifeline::Lock lock(life_.mutex());
    // A log-out or another login came first; a log-out stays one.
    if (generation != tokens_generation_) {
        return;
    }
    if (result.status == 400) {
        on_refresh_refused(refresh_token, generation);
        return;
    }
    const std::u16string_view body = text_of(result.body);
    // Statuses other than 400 come this way too; a body without tokens throws, which leads to
    // on_refresh_failure and a retry.
    Json answer(body);
    install_tokens(answer);
    store_credentials(body);
}

// The refresh token is probably still good, so it is tried again while the calls keep waiting.
void Login::on_refresh_failure(const std::u16string &refresh_token, uint64_t generation, const std::exception &error) {
    Lifeline::Lock lock(life_.mutex());
    if (generation != tokens_generation_) {
        return;
    }
    reset_device_code_slot();
    const auto now = platform_.steady_now();
    // Set by the first failure only, so the span covers the whole series: with a first failure at
    // 10:00, one at 10:04 is retried and one at 10:05 gives up.
    if (!refresh_failing_since_) {
        refresh_failing_since_ = now;
    }
    if (now - *refresh_failing_since_ >= refresh_retry_span) {
        log_.write(LogLevel::Warning, "Failed to refresh auth token, giving up: %s", std::string(error.what()));
        forget_login_for_this_run();
        return;
    }
    platform_.delayed_call(refresh_backoff_.next_delay_ms(), life_.guard([this, refresh_token, generation] {
        // A log-out or new login may have come during the delay, so the generation is checked
        // again.
        if (generation == tokens_generation_) {
            send_refresh(refresh_token, generation);
        }
    }),
            [](const std::exception &) {});
}

// The generation moves on before the files are emptied, so a refresh still in flight cannot save
// its answer over them.
void Login::forget_login() {
    forget_login_for_this_run();
    clear_credentials();
}

void Login::forget_login_for_this_run() {
    ++tokens_generation_;
    auth_status_ = AuthStatus::LoggedOut;
    authorization_slot_.clear();
    reset_device_code_slot();
    hooks_.login_forgotten();
}

// A pending slot is left alone, since callers still wait on it. Resetting a settled one lets the
// next request start a new flow instead of receiving an old code.
void Login::reset_device_code_slot() {
    if (device_code_slot_.is_settled()) {
        device_code_slot_.reset();
    }
}

} // namespace GlimraSDK
