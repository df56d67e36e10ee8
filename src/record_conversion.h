/*
 * Converts lists and optional records between Godot's script types and the standard-library types
 * of the core. The script classes supply from_core, to_core and to_dictionary, and the templates
 * apply them element by element, so order and length survive. A null record is treated differently
 * by target: toward the core it turns into a default record, in dictionary output it turns into
 * nil.
 */
#pragma once

#include "string_conversion.h"

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <string>
#include <vector>

// The pieces every record class converts with; the classes themselves are generated.
namespace GlimraGodot {

inline godot::PackedStringArray to_script_strings(const std::vector<std::u16string> &p_texts) {
	godot::PackedStringArray result;
	for (const std::u16string &text : p_texts) {
		result.push_back(to_godot_string(text));
	}
	return result;
}

inline std::vector<std::u16string> to_core_strings(const godot::PackedStringArray &p_texts) {
	std::vector<std::u16string> result;
	result.reserve(size_t(p_texts.size()));
	for (int64_t i = 0; i < p_texts.size(); i++) {
		result.push_back(to_core_string(p_texts[i]));
	}
	return result;
}

// Script comes first because the caller has to name it; Core is deduced from the vector.
template <class Script, class Core>
godot::TypedArray<Script> to_script_array(const std::vector<Core> &p_records) {
	godot::TypedArray<Script> result;
	for (const Core &record : p_records) {
		result.push_back(Script::from_core(record));
	}
	return result;
}

// A null record stands for the core's default one.
template <class Script>
auto to_core(const godot::Ref<Script> &p_record) -> decltype(p_record->to_core()) {
	return p_record.is_valid() ? p_record->to_core() : decltype(p_record->to_core())();
}

// Elements that are null or of another class become default records, so the list keeps its length.
template <class Script>
auto to_core_list(const godot::TypedArray<Script> &p_records) {
	std::vector<decltype(to_core(godot::Ref<Script>()))> result;
	result.reserve(size_t(p_records.size()));
	for (int64_t i = 0; i < p_records.size(); i++) {
		result.push_back(to_core(godot::Ref<Script>(p_records[i])));
	}
	return result;
}

template <class Script>
godot::Variant dictionary_or_nil(const godot::Ref<Script> &p_record) {
	// Both branches are spelled as Variant so that the conditional has one type.
	return p_record.is_valid() ? godot::Variant(p_record->to_dictionary()) : godot::Variant();
}

// A null element gives a nil entry instead of being skipped, so index i means the same record in
// both arrays.
template <class Script>
godot::Array dictionaries_of(const godot::TypedArray<Script> &p_records) {
	godot::Array result;
	for (int64_t i = 0; i < p_records.size(); i++) {
		result.push_back(dictionary_or_nil(godot::Ref<Script>(p_records[i])));
	}
	return result;
}

} // namespace GlimraGodot
