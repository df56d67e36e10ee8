/*
 * Declares the root of the engine classes: properties, methods, signals and notifications, all
 * reached by name or number at run time. The variadic templates turn typed arguments into Variants
 * and hand them as a pointer array to one non-template function each.
 */
#pragma once

#include <array>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class Callable;

class Object : public Wrapped {
	GDEXTENSION_CLASS(Object, Wrapped)

public:
	// Each flag is its own bit, so they combine in connect(): CONNECT_DEFERRED | CONNECT_ONE_SHOT
	// is 1 | 4 = 5.
	enum ConnectFlags {
		CONNECT_DEFERRED = 1,
		CONNECT_PERSIST = 2,
		CONNECT_ONE_SHOT = 4,
		CONNECT_REFERENCE_COUNTED = 8,
	};

	static const int NOTIFICATION_POSTINITIALIZE = 0;
	static const int NOTIFICATION_PREDELETE = 1;
	static const int NOTIFICATION_EXTENSION_RELOADED = 2;

	String get_class() const;
	bool is_class(const String &p_class) const;
	void set(const StringName &p_property, const Variant &p_value);
	Variant get(const StringName &p_property) const;
	TypedArray<Dictionary> get_property_list() const;
	TypedArray<Dictionary> get_method_list() const;
	void notification(int32_t p_what, bool p_reversed = false);
	String to_string();
	uint64_t get_instance_id() const;
	void add_user_signal(const String &p_signal, const Array &p_arguments = Array());
	bool has_user_signal(const StringName &p_signal) const;

private:
	// The first entry of p_args is the signal's name, and p_arg_count includes it.
	Error emit_signal_internal(const Variant **p_args, GDExtensionInt p_arg_count);

public:
	template <typename... Args>
	Error emit_signal(const StringName &p_signal, const Args &...p_args) {
		// Slot 0 takes the name and the rest follow in order: a signal emitted with two arguments
		// fills three slots. The extra 1 also keeps the array from being empty when there are no
		// arguments.
		std::array<Variant, 1 + sizeof...(Args)> variant_args{ Variant(p_signal), Variant(p_args)... };
		std::array<const Variant *, 1 + sizeof...(Args)> call_args;
		for (size_t i = 0; i < variant_args.size(); i++) {
			// Points into variant_args, which therefore has to stay alive until the internal call
			// returns.
			call_args[i] = &variant_args[i];
		}
		return emit_signal_internal(call_args.data(), variant_args.size());
	}

private:
	// Expects the method's name first, in the same layout as emit_signal_internal().
	Variant call_internal(const Variant **p_args, GDExtensionInt p_arg_count);

public:
	template <typename... Args>
	Variant call(const StringName &p_method, const Args &...p_args) {
		std::array<Variant, 1 + sizeof...(Args)> variant_args{ Variant(p_method), Variant(p_args)... };
		std::array<const Variant *, 1 + sizeof...(Args)> call_args;
		for (size_t i = 0; i < variant_args.size(); i++) {
			call_args[i] = &variant_args[i];
		}
		return call_internal(call_args.data(), variant_args.size());
	}

	// For arguments whose number is known only at run time; call() fixes it at compile time.
	Variant callv(const StringName &p_method, const Array &p_arg_array);
	bool has_method(const StringName &p_method) const;
	bool has_signal(const StringName &p_signal) const;
	TypedArray<Dictionary> get_signal_list() const;
	TypedArray<Dictionary> get_signal_connection_list(const StringName &p_signal) const;
	Error connect(const StringName &p_signal, const Callable &p_callable, uint32_t p_flags = 0);
	void disconnect(const StringName &p_signal, const Callable &p_callable);
	bool is_connected(const StringName &p_signal, const Callable &p_callable) const;
	bool has_connections(const StringName &p_signal) const;

protected:
	// Empty on purpose of its shape: calling it with a class and its base compiles and registers
	// nothing.
	template <typename T, typename B>
	static void register_virtuals() {
	}

public:
	template <typename T>
	static T *cast_to(Object *p_object);
	// The const overload keeps constness, so a cast can't turn a read-only object into a writable
	// one.
	template <typename T>
	static const T *cast_to(const Object *p_object);
	// Virtual, so deleting through an Object pointer runs the derived destructor.
	virtual ~Object() = default;
};

} // namespace godot
