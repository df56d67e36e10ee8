#pragma once

#include <godot_cpp/variant/color.hpp>

namespace godot {

// The dock's and the panel's status texts: one red for what failed, one green for what worked.
inline const Color FAILURE_COLOR(1.0, 0.45, 0.45, 1.0);
inline const Color SUCCESS_COLOR(0.45, 0.85, 0.45, 1.0);

} // namespace godot
