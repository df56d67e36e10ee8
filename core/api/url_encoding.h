#pragma once

#include <string>
#include <string_view>

namespace GlimraSDK {

// application/x-www-form-urlencoded: space becomes "+", unreserved characters
// stay, every other UTF-8 byte becomes %XX.
std::u16string form_encode(std::u16string_view text);

// For values placed in a URL query: unreserved characters stay, every other
// UTF-8 byte (space included) becomes %XX.
std::u16string percent_encode(std::u16string_view text);

} // namespace GlimraSDK
