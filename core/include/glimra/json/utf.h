#pragma once

#include <string>
#include <string_view>

namespace GlimraSDK {

// Both throw std::range_error "bad conversion" on text that is not valid in its encoding.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// Into a buffer the caller keeps, so that a steady stream of texts reuses its memory.
void utf16_to_utf8(std::u16string_view text, std::string &out);

// For text that must get through whatever it holds (log lines quoting a peer's
// bytes): each byte that starts no valid sequence becomes U+FFFD.
std::u16string utf8_to_utf16_lossy(std::string_view text);
void utf8_to_utf16_lossy(std::string_view text, std::u16string &out);

} // namespace GlimraSDK
