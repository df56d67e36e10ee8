// The C types of the extension interface that this stand-in's binding and runtime share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t GDExtensionInt;
// One byte, unlike a C++ bool whose size the language leaves open; nonzero means true.
typedef uint8_t GDExtensionBool;
// An opaque handle: the library receives it at load and hands it back when it registers callbacks.
typedef void *GDExtensionClassLibraryPtr;

// The values follow start-up order, and teardown runs through them backwards. The last one is the
// number of levels, 4, and not a level itself.
typedef enum {
	GDEXTENSION_INITIALIZATION_CORE,
	GDEXTENSION_INITIALIZATION_SERVERS,
	GDEXTENSION_INITIALIZATION_SCENE,
	GDEXTENSION_INITIALIZATION_EDITOR,
	GDEXTENSION_MAX_INITIALIZATION_LEVEL,
} GDExtensionInitializationLevel;

typedef void (*GDExtensionInitializeCallback)(void *p_userdata, GDExtensionInitializationLevel p_level);
typedef void (*GDExtensionDeinitializeCallback)(void *p_userdata, GDExtensionInitializationLevel p_level);

// Filled in by the library's entry function. The runtime passes userdata back on each call, so
// whatever it points to must outlive the last deinitialize.
typedef struct {
	GDExtensionInitializationLevel minimum_initialization_level;
	void *userdata;
	GDExtensionInitializeCallback initialize;
	GDExtensionDeinitializeCallback deinitialize;
} GDExtensionInitialization;

// A generic type for lookups: the caller must cast to the exact signature behind the requested
// name, as calling through another type is undefined.
typedef void (*GDExtensionInterfaceFunctionPtr)();
typedef GDExtensionInterfaceFunctionPtr (*GDExtensionInterfaceGetProcAddress)(const char *p_function_name);

typedef GDExtensionBool (*GDExtensionInitializationFunction)(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization);

typedef struct {
	uint32_t major;
	uint32_t minor;
	uint32_t patch;
	uint32_t hex;
	const char *status;
	const char *build;
	const char *hash;
	uint64_t timestamp;
	const char *string;
} GDExtensionGodotVersion2;

typedef void (*GDExtensionMainLoopStartupCallback)();
typedef void (*GDExtensionMainLoopShutdownCallback)();
typedef void (*GDExtensionMainLoopFrameCallback)();

// These callbacks take no userdata, so a handler has to find its object through global state.
typedef struct {
	GDExtensionMainLoopStartupCallback startup_func;
	GDExtensionMainLoopShutdownCallback shutdown_func;
	GDExtensionMainLoopFrameCallback frame_func;
} GDExtensionMainLoopCallbacks;

// Each flag is a separate bit, so flags combine with OR: CONST with VIRTUAL is 4 + 8 = 12.
typedef enum {
	GDEXTENSION_METHOD_FLAG_NORMAL = 1,
	GDEXTENSION_METHOD_FLAG_EDITOR = 2,
	GDEXTENSION_METHOD_FLAG_CONST = 4,
	GDEXTENSION_METHOD_FLAG_VIRTUAL = 8,
	GDEXTENSION_METHOD_FLAG_VARARG = 16,
	GDEXTENSION_METHOD_FLAG_STATIC = 32,
	GDEXTENSION_METHOD_FLAGS_DEFAULT = GDEXTENSION_METHOD_FLAG_NORMAL,
} GDExtensionClassMethodFlags;

// OK is 0, so a zeroed GDExtensionCallError reads as success.
typedef enum {
	GDEXTENSION_CALL_OK,
	GDEXTENSION_CALL_ERROR_INVALID_METHOD,
	GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT,
	GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS,
	GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS,
	GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL,
	GDEXTENSION_CALL_ERROR_METHOD_NOT_CONST,
} GDExtensionCallErrorType;

typedef struct {
	GDExtensionCallErrorType error;
	// Has meaning only after a failed call that concerns one argument.
	int32_t argument;
	int32_t expected;
} GDExtensionCallError;

// Entry points the runtime hands out through get_proc_address.
typedef void (*GDExtensionInterfaceGetGodotVersion2)(GDExtensionGodotVersion2 *r_godot_version);
typedef void (*GDExtensionInterfacePrintError)(const char *p_description, const char *p_function, const char *p_file, int32_t p_line, GDExtensionBool p_editor_notify);
typedef void (*GDExtensionInterfaceRegisterMainLoopCallbacks)(GDExtensionClassLibraryPtr p_library, const GDExtensionMainLoopCallbacks *p_callbacks);
// The length comes separately, so the XML text needs no terminating null.
typedef void (*GDExtensionsInterfaceEditorHelpLoadXmlFromUtf8CharsAndLen)(const char *p_data, GDExtensionInt p_size);

#ifdef __cplusplus
}
#endif
