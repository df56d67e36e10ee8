#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/backoff.h"
#include "api/deferred_result.h"
#include "api/deferred_value.h"
#include "glimra/api/glimra_sdk_api.h"
#include "api/lifeline.h"
#include "api/log.h"
#include "json/json.h"

namespace GlimraSDK {

// Login and credentials: the client id, the device-code flow, the tokens and their refresh, and
// the credential file they are kept in across runs.
class Login {
public:
    // What the rest of the core does when the credential load has finished, and when a login is
    // forgotten (a log-out or a refused refresh).
    struct Hooks {
        std::function<void()> startup_finished;
        std::function<void()> login_forgotten;
    };

    Login(Lifeline &life, PAL::PlatformAbstractionLayer &platform, const Log &log, std::u16string_view client_id,
            Hooks hooks);

    const std::u16string &client_id() const { return client_id_; }
    void set_client_id(std::u16string_view client_id) { client_id_ = client_id; }
    bool is_started() const { return startup_slot_.has_value(); }

    void get_auth_state(Resolve<AuthState> resolve, Reject reject);
    void get_authentication_info(std::u16string_view scopes, Resolve<AuthenticationInfo> resolve, Reject reject);
    void log_out(ResolveNothing resolve, Reject reject);
    void refresh_access_token(std::function<void(std::u16string_view)> resolve);

    // Runs the waiter with the tokens now, or once a login or refresh brings them.
    void when_authorized(std::function<void(const AuthorizationResult &)> waiter);
    // Clears the tokens and asks for new ones; does nothing while none are held.
    void refresh_tokens();

    // auth/credential_file.cpp: starts the load; the startup hook runs when it has finished.
    void load_credentials();

    // Forgets every waiting callback without calling it.
    void drop_waiters();

private:
    // auth/device_flow.cpp
    void start_device_flow(const std::u16string &scopes);
    void on_device_code_answer(const WebRequestResult &result);
    void on_device_code_failure(const std::exception &error);
    void send_token_poll();
    void on_token_poll_answer(const WebRequestResult &result);
    void on_token_poll_failure(const std::exception &error);

    // auth/tokens.cpp
    static AuthorizationResult read_tokens(JsonBase &token_answer);
    void install_tokens(JsonBase &token_answer);
    void install_tokens(AuthorizationResult tokens);
    void send_refresh(const std::u16string &refresh_token, uint64_t generation);
    void on_refresh_answer(const std::u16string &refresh_token, uint64_t generation, const WebRequestResult &result);
    void on_refresh_failure(const std::u16string &refresh_token, uint64_t generation, const std::exception &error);
    // A log-out or a refused refresh: the saved login is emptied as well.
    void forget_login();
    // Logged out until the next login; the saved login stays for the next start.
    void forget_login_for_this_run();
    void reset_device_code_slot();

    // auth/credential_file.cpp
    void on_refresh_refused(const std::u16string &refused_token, uint64_t generation);
    bool take_over_saved_login(std::u16string_view text, const std::u16string &refused_token);
    void read_legacy_credentials();
    void read_credential_file(std::u16string_view file_name, const char *source_name, const char *error_format,
            std::function<void(bool installed, std::u16string_view text)> next);
    bool install_credential_text(std::u16string_view text, const char *source_name);
    void finish_startup();
    void store_credentials(std::u16string_view token_answer);
    void clear_credentials();

    Lifeline &life_;
    PAL::PlatformAbstractionLayer &platform_;
    const Log &log_;
    Hooks hooks_;
    std::u16string client_id_;
    DeferredValue<VoidResult> startup_slot_;
    DeferredResult<AuthenticationInfoInternal> device_code_slot_;
    DeferredValue<AuthorizationResult> authorization_slot_;
    AuthStatus auth_status_ = AuthStatus::Loading;
    // Moves on whenever tokens arrive or a login is forgotten; a refresh begun for the tokens
    // before then stops.
    uint64_t tokens_generation_ = 0;
    // When the refresh under way first went without a usable answer.
    std::optional<std::chrono::steady_clock::time_point> refresh_failing_since_;
    Backoff refresh_backoff_;
};

} // namespace GlimraSDK
