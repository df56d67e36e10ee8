/*
 * Declares how an extension library is started and stopped by the engine. The library's entry
 * point builds an InitObject from the arguments the engine passes, registers its callbacks and
 * minimum level on it, and returns the result of init(), so registrations must come before that
 * call. The callbacks then receive the level being entered or left.
 */
#pragma once

#include <gdextension_interface.h>

namespace godot {

namespace internal {

class DocDataRegistration {
public:
	DocDataRegistration(const char *p_hash, int p_uncompressed_size, int p_compressed_size, const unsigned char *p_data);
};

} // namespace internal

// Takes its values from the C interface, so the two enums can be cast to each other; the last
// entry is one past the editor level.
enum ModuleInitializationLevel {
	MODULE_INITIALIZATION_LEVEL_CORE = GDEXTENSION_INITIALIZATION_CORE,
	MODULE_INITIALIZATION_LEVEL_SERVERS = GDEXTENSION_INITIALIZATION_SERVERS,
	MODULE_INITIALIZATION_LEVEL_SCENE = GDEXTENSION_INITIALIZATION_SCENE,
	MODULE_INITIALIZATION_LEVEL_EDITOR = GDEXTENSION_INITIALIZATION_EDITOR,
	MODULE_INITIALIZATION_LEVEL_MAX
};

class GDExtensionBinding {
public:
	using Callback = void (*)(ModuleInitializationLevel p_level);

	struct InitData {
		GDExtensionInitializationLevel minimum_initialization_level = GDEXTENSION_INITIALIZATION_CORE;
		Callback init_callback = nullptr;
		Callback terminate_callback = nullptr;
		GDExtensionMainLoopCallbacks main_loop_callbacks = {};

		// True if at least one hook is set; an untouched InitData has all three null and gives
		// false.
		inline bool has_main_loop_callbacks() const {
			return main_loop_callbacks.frame_func || main_loop_callbacks.startup_func || main_loop_callbacks.shutdown_func;
		}
	};

	static GDExtensionBool init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, InitData *p_init_data, GDExtensionInitialization *r_initialization);

	// Static, with the untyped user data first, to fit the C function pointers in
	// GDExtensionInitialization.
	static void initialize_level(void *p_userdata, GDExtensionInitializationLevel p_level);
	static void deinitialize_level(void *p_userdata, GDExtensionInitializationLevel p_level);

	class InitObject {
		GDExtensionInterfaceGetProcAddress get_proc_address;
		GDExtensionClassLibraryPtr library;
		GDExtensionInitialization *initialization;
		// Mutable lets the const register methods replace the pointer itself; writing through it
		// would be allowed without that.
		mutable InitData *init_data = nullptr;

	public:
		InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization);

		void register_initializer(Callback p_init) const;
		void register_terminator(Callback p_init) const;
		void set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const;

		void register_startup_callback(GDExtensionMainLoopStartupCallback p_callback) const;
		void register_frame_callback(GDExtensionMainLoopFrameCallback p_callback) const;
		void register_shutdown_callback(GDExtensionMainLoopShutdownCallback p_callback) const;

		GDExtensionBool init() const;
	};
};

} // namespace godot
