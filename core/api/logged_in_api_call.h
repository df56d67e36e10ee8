#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "glimra/api/glimra_sdk_api.h"
#include "glimra/pal/platform_abstraction_layer.h"

namespace GlimraSDK {

using ResponseHandler = std::function<void(const WebRequestResult &)>;

// One authenticated request; shared because retries outlive the caller. The pipeline keeps the
// whole context of the call here, so each of its steps takes just the call.
struct LoggedInApiCall {
    explicit LoggedInApiCall(std::u16string p_url) :
            url(std::move(p_url)) {}
    LoggedInApiCall(std::u16string p_url, std::u16string p_body, RequestVerb p_verb) :
            verb(p_verb),
            url(std::move(p_url)),
            content_type(u"application/json"),
            body(std::move(p_body)) {}

    RequestVerb verb = RequestVerb::GET;
    std::u16string url;
    std::u16string content_type;
    std::u16string body;
    int32_t retry_count = 0;
    bool refreshed_after_401 = false;
    bool accept_403 = false;
    // Off for an address that anybody on the machine may be listening on: it never sees a token.
    bool carries_token = true;

    // Set by the pipeline when the call is run.
    ResponseHandler on_response;
    Reject reject;
    // Sent instead of the bearer token when not empty.
    std::u16string authorization_override;
};

} // namespace GlimraSDK
