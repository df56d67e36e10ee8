#pragma once

#include <memory>
#include <string>

#include "api/log_format.h"
#include "glimra/api/log_level.h"
#include "glimra/pal/platform_abstraction_layer.h"

namespace GlimraSDK {

// The core's one levelled log function, printf-style, written through the platform layer.
class Log {
public:
    explicit Log(PAL::PlatformAbstractionLayer &platform) :
            platform_(platform) {}

    // A line nobody would see costs a call: nothing is formatted for it.
    template <class... Args>
    void write(LogLevel level, const char *format, const Args &...args) const {
        if (platform_.shows_log_level(static_cast<uint8_t>(level))) {
            write_text(level, format_log_text(format, log_argument(args)...));
        }
    }

private:
    void write_text(LogLevel level, const std::string &text) const;

    PAL::PlatformAbstractionLayer &platform_;
};

} // namespace GlimraSDK
