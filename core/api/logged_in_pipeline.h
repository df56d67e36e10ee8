#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/lifeline.h"
#include "api/logged_in_api_call.h"
#include "auth/login.h"

namespace GlimraSDK {

// Which failures are tried again, how often and how soon. A 429, a 500 to 599 and a transport
// failure (which includes a response handler that throws) are retried; a call is sent again at
// most three times in all, each 1000 ms after the failure. The resend after a 401 refresh does
// not count.
struct RetryPolicy {
    static constexpr int32_t max_retries = 3;
    static constexpr int32_t delay_ms = 1000;

    static bool is_temporary(int32_t status) { return status == 429 || (status >= 500 && status <= 599); }
};

// The logged-in request pipeline: waits for a login, sends with the client id and the bearer
// token, classifies the answer, refreshes once after a 401, retries, and rejects.
class LoggedInPipeline {
public:
    LoggedInPipeline(Lifeline &life, PAL::PlatformAbstractionLayer &platform, Login &login);

    // The handler receives 2xx, 404 and (with accept_403) 403 answers; reject gets every other outcome.
    void run(std::shared_ptr<LoggedInApiCall> call, ResponseHandler on_response, Reject reject,
            std::u16string authorization_override = {});

private:
    void submit(const std::shared_ptr<LoggedInApiCall> &call);
    void perform(const std::shared_ptr<LoggedInApiCall> &call, const AuthorizationResult &authorization);
    void classify(const std::shared_ptr<LoggedInApiCall> &call, const WebRequestResult &result);
    void on_transport_failure(const std::shared_ptr<LoggedInApiCall> &call, const std::exception &error);
    bool schedule_retry(const std::shared_ptr<LoggedInApiCall> &call);

    Lifeline &life_;
    PAL::PlatformAbstractionLayer &platform_;
    Login &login_;
};

} // namespace GlimraSDK
