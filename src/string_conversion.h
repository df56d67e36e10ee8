#pragma once

#include <string>
#include <string_view>

#include <godot_cpp/variant/string.hpp>

namespace GlimraGodot {

// The core speaks UTF-16 for values and UTF-8 for exception texts.
inline godot::String to_godot_string(std::u16string_view p_text) {
	return godot::String::utf16(p_text.data(), static_cast<int64_t>(p_text.size()));
}

inline std::u16string to_core_string(const godot::String &p_text) {
	const godot::Char16String utf16 = p_text.utf16();
	return std::u16string(utf16.get_data(), static_cast<size_t>(utf16.length()));
}

} // namespace GlimraGodot
