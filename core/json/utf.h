#pragma once

#include <string>
#include <string_view>

namespace GlimraSDK {

// Both throw std::range_error "bad conversion" on text that is not valid in its encoding.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

} // namespace GlimraSDK
