#pragma once

#include <string>
#include <string_view>

#include "glimra/api/endpoints.h"
#include "glimra/json/utf.h"

namespace GlimraTest {

namespace Paths = GlimraSDK::Endpoints::Paths;

// A path the service answers, as the simulated hosts read request targets: the core's own, in UTF-8.
inline std::string path_text(std::u16string_view path) {
    return GlimraSDK::utf16_to_utf8(path);
}

} // namespace GlimraTest
