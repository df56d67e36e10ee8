/*
 * Supplies checks that report a problem and leave the calling function early. The ERR_FAIL macros
 * pass function, file, line and the failed expression to _err_print_error and then return; the _V
 * forms return a value and the _MSG forms add the caller's text. ERR_PRINT and WARN_PRINT report
 * and carry on, while CRASH_NOW_MSG ends the program.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

namespace godot {

// A declaration is enough, since String appears here only by reference.
class String;

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, bool p_editor_notify = false, bool p_is_warning = false);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, bool p_editor_notify = false, bool p_is_warning = false);
// Without this overload, a literal passed as message would land in the bool p_editor_notify of the
// first one, because C++ prefers pointer-to-bool over a conversion to String.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, bool p_editor_notify = false, bool p_is_warning = false);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, const char *p_message, bool p_editor_notify = false, bool p_is_warning = false);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const String &p_message, bool p_editor_notify = false, bool p_is_warning = false);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, const String &p_message, bool p_editor_notify = false, bool p_is_warning = false);

} // namespace godot

#define FUNCTION_STR __FUNCTION__

// The closing else takes the semicolon written after the macro and keeps an else of the caller's
// from attaching to this if.
#define ERR_FAIL_COND(m_cond) \
	if (unlikely(m_cond)) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true."); \
		return; \
	} else \
		((void)0)

// m_msg is evaluated only when the condition holds, so a String built there costs nothing on the
// normal path.
#define ERR_FAIL_COND_MSG(m_cond, m_msg) \
	if (unlikely(m_cond)) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true.", m_msg); \
		return; \
	} else \
		((void)0)

// m_retval is evaluated only on failure, but its source text is part of the message: a check of n
// < 0 that returns 7 reports the condition "n < 0" and "Returning: 7".
#define ERR_FAIL_COND_V(m_cond, m_retval) \
	if (unlikely(m_cond)) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Returning: " _STR(m_retval)); \
		return m_retval; \
	} else \
		((void)0)

#define ERR_FAIL_COND_V_MSG(m_cond, m_retval, m_msg) \
	if (unlikely(m_cond)) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Returning: " _STR(m_retval), m_msg); \
		return m_retval; \
	} else \
		((void)0)

#define ERR_FAIL_NULL(m_param) \
	if (unlikely(m_param == nullptr)) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null."); \
		return; \
	} else \
		((void)0)

#define ERR_FAIL_NULL_V(m_param, m_retval) \
	if (unlikely(m_param == nullptr)) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null."); \
		return m_retval; \
	} else \
		((void)0)

#define ERR_FAIL_NULL_MSG(m_param, m_msg) \
	if (unlikely(m_param == nullptr)) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null.", m_msg); \
		return; \
	} else \
		((void)0)

#define ERR_FAIL_NULL_V_MSG(m_param, m_retval, m_msg) \
	if (unlikely(m_param == nullptr)) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null.", m_msg); \
		return m_retval; \
	} else \
		((void)0)

// An index that isn't negative is evaluated twice, so it should have no side effects. For a size
// of 3, the indices 0 to 2 pass, while -1 and 3 fail.
#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval) \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Index " _STR(m_index) " is out of bounds (" _STR(m_size) ")."); \
		return m_retval; \
	} else \
		((void)0)

// Fails unconditionally; if (true) keeps the shape of the other macros, so this one also works as
// a single statement before an else.
#define ERR_FAIL_MSG(m_msg) \
	if (true) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/function failed.", m_msg); \
		return; \
	} else \
		((void)0)

#define ERR_FAIL_V_MSG(m_retval, m_msg) \
	if (true) { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/function failed. Returning: " _STR(m_retval), m_msg); \
		return m_retval; \
	} else \
		((void)0)

#define CRASH_NOW_MSG(m_msg) \
	do { \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Method/function failed.", m_msg); \
		__builtin_trap(); \
	} while (false)

#define ERR_PRINT(m_msg) \
	::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg)

// False for p_editor_notify is spelled out only to reach p_is_warning, the last parameter.
#define WARN_PRINT(m_msg) \
	::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg, false, true)
