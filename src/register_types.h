/*
 * Declares the library's entry point, with C linkage so that the engine finds it by its plain
 * name.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>

extern "C" GDExtensionBool GDE_EXPORT glimrasdk_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization);
