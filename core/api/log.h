#pragma once

#include <memory>
#include <string>

#include "api/log_format.h"
#include "api/log_level.h"
#include "pal/platform_abstraction_layer.h"

namespace GlimraSDK {

// The core's one levelled log function, printf-style, written through the platform layer.
class Log {
public:
    explicit Log(PAL::PlatformAbstractionLayer &platform) :
            platform_(platform) {}

    template <class... Args>
    void write(LogLevel level, const char *format, const Args &...args) const {
        write_text(level, format_log_text(format, log_argument(args)...));
    }

private:
    void write_text(LogLevel level, const std::string &text) const;

    PAL::PlatformAbstractionLayer &platform_;
};

} // namespace GlimraSDK
