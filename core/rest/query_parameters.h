#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/url_encoding.h"

namespace GlimraSDK {

// Appends separator, key, "=" and the value percent-encoded, so text from a
// caller or the service can never add parameters or change the path.
inline void append_parameter(std::u16string &url, char16_t separator, std::u16string_view key,
        std::u16string_view value) {
    url += separator;
    url += key;
    url += u'=';
    url += percent_encode(value);
}

inline std::u16string decimal(int64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

} // namespace GlimraSDK
