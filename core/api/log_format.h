#pragma once

#include <cstdint>
#include <string>

namespace GlimraSDK {

// printf-style; throws std::runtime_error "Error during formatting." when the
// result is empty or the format is broken.
std::string format_log_text(const char *format, ...);

// Log arguments are UTF-8 strings or integers.
inline const char *log_argument(const std::string &text) {
    return text.c_str();
}
inline const char *log_argument(const char *text) {
    return text;
}
inline long long log_argument(long long number) {
    return number;
}

} // namespace GlimraSDK
