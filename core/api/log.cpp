#include "api/log.h"

#include "glimra/json/utf.h"

namespace GlimraSDK {

void Log::write_text(LogLevel level, const std::string &text) const {
    // Log lines quote what peers sent, so they must get through whatever bytes they hold.
    platform_.log(
            static_cast<uint8_t>(level), utf8_to_utf16_lossy(text), [] {}, [](const std::exception &) {});
}

} // namespace GlimraSDK
