#pragma once

#include <string_view>

namespace GlimraSDK {

// Name the character type at the call, so strings and literals convert: starts_with<char>(type, "channel.").
template <class Char>
bool starts_with(std::basic_string_view<Char> text, std::basic_string_view<Char> prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace GlimraSDK
