/*
 * Formats printf-style text in two passes, one to measure it and one to fill a string of that
 * size.
 */
#include "api/log_format.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace GlimraSDK {

std::string format_log_text(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    // vsnprintf uses up the list it reads, so measuring works on a copy.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 1) {
        va_end(arguments);
        throw std::runtime_error("Error during formatting.");
    }
    // Room for the terminator: "%d" with 42 measures 2, fills 3 bytes and is cut back to 2.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace GlimraSDK
