/*
 * Collects printed text, warnings and errors as records in the runtime instead of writing them to
 * a console. The print functions join their arguments and record the text under a kind, and the
 * _err_print_error overloads convert their strings until they reach one final version that records
 * the result. Object lookups by id and the names for error codes and types are also provided here.
 */
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/print_string.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "runtime.hpp"

namespace godot {

using standin::OutputKind;
using standin::internal::record_output;

namespace {

String join(const Variant **p_args, GDExtensionInt p_arg_count) {
	String text;
	for (GDExtensionInt i = 0; i < p_arg_count; i++) {
		// Nothing is put between the parts: "a" and 1 become "a1". No arguments give an empty
		// string.
		text += p_args[i]->stringify();
	}
	return text;
}

} // namespace

String UtilityFunctions::str_internal(const Variant **p_args, GDExtensionInt p_arg_count) {
	return join(p_args, p_arg_count);
}

void UtilityFunctions::print_internal(const Variant **p_args, GDExtensionInt p_arg_count) {
	record_output(OutputKind::PRINT, join(p_args, p_arg_count));
}

void UtilityFunctions::print_rich_internal(const Variant **p_args, GDExtensionInt p_arg_count) {
	// Recorded as an ordinary print with its markup left in the text, so a check on the output
	// must expect the tags.
	record_output(OutputKind::PRINT, join(p_args, p_arg_count));
}

void UtilityFunctions::printerr_internal(const Variant **p_args, GDExtensionInt p_arg_count) {
	record_output(OutputKind::PRINT_ERROR, join(p_args, p_arg_count));
}

void UtilityFunctions::print_verbose_internal(const Variant **p_args, GDExtensionInt p_arg_count) {
	// Tested before joining, so the arguments are not turned into strings when verbose output is
	// off.
	if (standin::internal::runtime().verbose) {
		record_output(OutputKind::PRINT, join(p_args, p_arg_count));
	}
}

void UtilityFunctions::push_error_internal(const Variant **p_args, GDExtensionInt p_arg_count) {
	record_output(OutputKind::ERROR, join(p_args, p_arg_count));
}

void UtilityFunctions::push_warning_internal(const Variant **p_args, GDExtensionInt p_arg_count) {
	record_output(OutputKind::WARNING, join(p_args, p_arg_count));
}

String UtilityFunctions::error_string(int64_t p_error) {
	// The position in this table is the error code, so entries must keep the order of the Error
	// enum: 0 gives "OK", 24 "Timeout" and 44 "Busy". Inserting or dropping a name would shift the
	// ones after it.
	static const char *names[] = { "OK", "Failed", "Unavailable", "Unconfigured", "Unauthorized", "Parameter out of range", "Out of memory",
		"File not found", "File: Bad drive", "File: Bad path", "File: Permission denied", "File already in use", "Can't open file",
		"Can't write file", "Can't read file", "File unrecognized", "File corrupt", "Missing dependencies for file", "End of file",
		"Can't open", "Can't create", "Query failed", "Already in use", "Locked", "Timeout", "Can't connect", "Can't resolve",
		"Connection error", "Can't acquire resource", "Can't fork", "Invalid data", "Invalid parameter", "Already exists",
		"Does not exist", "Can't read database", "Can't write database", "Compilation failed", "Method not found", "Link failed",
		"Script failed", "Cyclic link detected", "Invalid declaration", "Duplicate symbol", "Parse error", "Busy", "Skip",
		"Help", "Bug", "Printer on fire" };
	// The bound comes from the array itself, so it follows the table when names are added. With 49
	// names, 48 is the last valid code; 49 and negative values get the fallback text.
	if (p_error < 0 || p_error >= int64_t(sizeof(names) / sizeof(names[0]))) {
		return "(invalid error code)";
	}
	return names[p_error];
}

String UtilityFunctions::type_string(int64_t p_type) {
	return Variant::get_type_name(Variant::Type(p_type));
}

Object *UtilityFunctions::instance_from_id(int64_t p_instance_id) {
	// Scripts carry ids as signed integers. The cast keeps the bits, so an id above the signed
	// range arrives as a negative number and still finds its object.
	return ObjectDB::get_instance(uint64_t(p_instance_id));
}

bool UtilityFunctions::is_instance_id_valid(int64_t p_id) {
	// False both for ids that were never given out and for objects that have since been freed.
	return ObjectDB::get_instance(uint64_t(p_id)) != nullptr;
}

bool is_print_verbose_enabled() {
	return standin::internal::runtime().verbose;
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, bool p_editor_notify, bool p_is_warning) {
	// Passing "" selects the overload with two C strings, which converts both and forwards them to
	// the final version.
	_err_print_error(p_function, p_file, p_line, p_error, "", p_editor_notify, p_is_warning);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, bool p_editor_notify, bool p_is_warning) {
	// The empty String selects the final overload directly; passing "" instead would go through
	// one more conversion.
	_err_print_error(p_function, p_file, p_line, p_error, String(), p_editor_notify, p_is_warning);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, bool p_editor_notify, bool p_is_warning) {
	// C strings are decoded as UTF-8, so non-ASCII text in messages survives.
	_err_print_error(p_function, p_file, p_line, String::utf8(p_error), String::utf8(p_message), p_editor_notify, p_is_warning);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, const char *p_message, bool p_editor_notify, bool p_is_warning) {
	_err_print_error(p_function, p_file, p_line, p_error, String::utf8(p_message), p_editor_notify, p_is_warning);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const String &p_message, bool p_editor_notify, bool p_is_warning) {
	_err_print_error(p_function, p_file, p_line, String::utf8(p_error), p_message, p_editor_notify, p_is_warning);
}

// The engine shows the message when there is one, else the failed condition.
void _err_print_error(const char *, const char *, int, const String &p_error, const String &p_message, bool, bool p_is_warning) {
	// The function, file, line and editor flag are dropped, so a record holds just a kind and one
	// text. With the condition "x is null" and the message "No target.", the record reads "No
	// target."; with an empty message it reads "x is null".
	record_output(p_is_warning ? OutputKind::WARNING : OutputKind::ERROR, p_message.is_empty() ? p_error : p_message);
}

} // namespace godot
