/*
 * Holds the core's version as a compile-time UTF-16 constant.
 */
#pragma once

#include <string_view>

namespace GlimraSDK {

inline constexpr std::u16string_view core_version = u"2.1-unknown";

} // namespace GlimraSDK
