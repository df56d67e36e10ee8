/*
 * Declares the engine's global helper functions as static members. The variadic ones turn their
 * arguments into Variants and pass pointers to them, with a count, to one non-template _internal
 * function, so a single definition serves every number of arguments.
 */
#pragma once

#include <array>

#include <gdextension_interface.h>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class Object;

class UtilityFunctions {
// At least one argument is required, since p_arg1 stands outside the pack. call_args only points
// into variant_args, so both must live until _internal returns; str("a", 2) passes a count of 2.
#define STANDIN_VARARG_UTILITY(m_ret, m_name) \
private: \
	static m_ret m_name##_internal(const Variant **p_args, GDExtensionInt p_arg_count); \
\
public: \
	template <typename... Args> \
	static m_ret m_name(const Variant &p_arg1, const Args &...p_args) { \
		std::array<Variant, 1 + sizeof...(Args)> variant_args{ p_arg1, Variant(p_args)... }; \
		std::array<const Variant *, 1 + sizeof...(Args)> call_args; \
		for (size_t i = 0; i < variant_args.size(); i++) { \
			call_args[i] = &variant_args[i]; \
		} \
		return m_name##_internal(call_args.data(), variant_args.size()); \
	}

	STANDIN_VARARG_UTILITY(String, str)
	STANDIN_VARARG_UTILITY(void, print)
	STANDIN_VARARG_UTILITY(void, print_rich)
	STANDIN_VARARG_UTILITY(void, printerr)
	STANDIN_VARARG_UTILITY(void, print_verbose)
	STANDIN_VARARG_UTILITY(void, push_error)
	STANDIN_VARARG_UTILITY(void, push_warning)

#undef STANDIN_VARARG_UTILITY

public:
	static String error_string(int64_t p_error);
	static String type_string(int64_t p_type);
	static Object *instance_from_id(int64_t p_instance_id);
	static bool is_instance_id_valid(int64_t p_id);
};

} // namespace godot
