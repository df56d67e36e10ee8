/*
 * Turns an error answer into an exception by reading its JSON body as far as it goes, and quotes
 * the raw body when nothing usable was read.
 */
#include "api/bad_http_response_exception.h"

#include <optional>

#include "json/json.h"
#include "glimra/json/utf.h"

namespace GlimraSDK {

BadHttpResponseException BadHttpResponseException::from_result(const WebRequestResult &result) {
    const std::u16string_view body = text_of(result.body);
    std::string message;
    std::optional<int64_t> status;
    std::string error;
    // Keep whatever was read before the first missing or mistyped key.
    read_until_first_error([&] {
        Json json(body);
        // The order matters: a body without a message stops here, so its status stays unset and is
        // reported as -1.
        message = json.at("message").as_string_view();
        status = json.at("status").as_int();
        error = json.at("error").as_string_view();
    });
    const std::string status_text = status ? std::to_string(*status) : std::string();
    if (!message.empty() || !error.empty() || !status_text.empty()) {
        // A body with status 503 and message "busy" but no error gives "503 : busy".
        return BadHttpResponseException(status_text + " " + error + ": " + message, status.value_or(-1));
    }
    return BadHttpResponseException("Unable to handle response from Glimra API: " + utf16_to_utf8(body),
            status.value_or(-1));
}

} // namespace GlimraSDK
