#pragma once

#include <string>
#include <string_view>

namespace GlimraSDK::IdentityRequests {

inline constexpr std::u16string_view form_content_type = u"application/x-www-form-urlencoded";

std::u16string device_code_url();
std::u16string device_code_body(std::u16string_view client_id, std::u16string_view scopes);
std::u16string token_poll_url();
std::u16string token_poll_body(std::u16string_view client_id, std::u16string_view device_code);
// The refresh token travels in the body, never in the URL, so it cannot end up in access logs.
std::u16string refresh_url();
std::u16string refresh_body(std::u16string_view refresh_token, std::u16string_view client_id);

} // namespace GlimraSDK::IdentityRequests
