/*
 * Wraps new and delete so that objects derived from Wrapped are announced, post-initialized and
 * destroyed through internal, while other types get plain new and delete.
 */
#pragma once

#include <type_traits>

#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/core/defs.hpp>

namespace godot {

template <typename T>
_ALWAYS_INLINE_ void _pre_initialize() {
	if constexpr (std::is_base_of_v<Wrapped, T>) {
		internal::expect_construction();
	}
}

template <typename T>
_ALWAYS_INLINE_ T *_post_initialize(T *p_obj) {
	if constexpr (std::is_base_of_v<Wrapped, T>) {
		internal::postinitialize(p_obj);
	}
	return p_obj;
}

// The comma operator runs expect_construction before the constructor; decltype finds the type
// without creating an object.
#define memnew(m_class) (::godot::_pre_initialize<std::remove_pointer_t<decltype(new m_class)>>(), ::godot::_post_initialize(new m_class))

template <typename T>
void memdelete(T *p_class) {
	if constexpr (std::is_base_of_v<Wrapped, T>) {
		internal::destroy_object(p_class);
	} else {
		delete p_class;
	}
}

} // namespace godot
