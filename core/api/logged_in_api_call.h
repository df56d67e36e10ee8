#pragma once

#include <cstdint>
#include <string>

#include "pal/platform_abstraction_layer.h"

namespace GlimraSDK {

// One authenticated request; shared because retries outlive the caller.
struct LoggedInApiCall {
    explicit LoggedInApiCall(std::u16string p_url) : url(std::move(p_url)) {}
    LoggedInApiCall(std::u16string p_url, std::u16string p_body, RequestVerb p_verb) :
            verb(p_verb), url(std::move(p_url)), content_type(u"application/json"), body(std::move(p_body)) {}

    RequestVerb verb = RequestVerb::GET;
    std::u16string url;
    std::u16string content_type;
    std::u16string body;
    int32_t retry_count = 0;
    bool refreshed_after_401 = false;
    bool accept_403 = false;
};

} // namespace GlimraSDK
