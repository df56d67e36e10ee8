/*
 * Connects the extension to the engine: it checks the engine's version, fetches the interface
 * functions it needs and supplies the callbacks that bring each level up and down. An InitObject
 * first collects the user's callbacks, and its init() then hands them to
 * GDExtensionBinding::init(). After that the engine calls initialize_level and deinitialize_level
 * with the InitData as userdata. The fetched functions, documentation data, level counters and
 * InitData list are static and shared by these steps.
 */
#include <godot_cpp/classes/editor_plugin_registration.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace godot {

namespace {

// The interface version this binding is built for.
constexpr uint32_t BINDING_VERSION_MAJOR = 4;
constexpr uint32_t BINDING_VERSION_MINOR = 5;
constexpr uint32_t BINDING_VERSION_PATCH = 0;

// The function pointers stay null until init() has passed its version check, so nothing may call
// them earlier.
struct Interface {
	GDExtensionClassLibraryPtr library = nullptr;
	GDExtensionInterfaceRegisterMainLoopCallbacks register_main_loop_callbacks = nullptr;
	GDExtensionsInterfaceEditorHelpLoadXmlFromUtf8CharsAndLen editor_help_load_xml = nullptr;
};

Interface &interface() {
	static Interface state;
	return state;
}

// Describes compressed documentation without owning it: hash and data are borrowed and must stay
// valid until load() runs at the editor level.
struct DocData {
	const char *hash = nullptr;
	int uncompressed_size = 0;
	int compressed_size = 0;
	const unsigned char *data = nullptr;

	bool is_valid() const { return hash != nullptr && uncompressed_size > 0 && compressed_size > 0 && data != nullptr; }

	// Needs is_valid() to hold and the interface to be filled by init(). The output size has to be
	// known beforehand, and the same number is passed on as the text length, so it must match the
	// unpacked data exactly.
	void load() const {
		PackedByteArray compressed;
		compressed.resize(compressed_size);
		memcpy(compressed.ptrw(), data, size_t(compressed_size));
		PackedByteArray decompressed = compressed.decompress(uncompressed_size, 1);
		interface().editor_help_load_xml(reinterpret_cast<const char *>(decompressed.ptr()), uncompressed_size); // NOLINT(clang-analyzer-core.CallAndMessage): the entry function refuses to load without it
	}
};

// The object is built on first use, so a DocDataRegistration that is itself a static object in
// another file can write to it during start-up, whatever the order of construction.
DocData &doc_data() {
	static DocData data;
	return data;
}

// Counts how often each level was initialised, so ClassDB is set up by the first call and torn
// down by the last. After two initialisations the counter is 2, and only the second
// deinitialisation brings it to 0.
int level_initialized[MODULE_INITIALIZATION_LEVEL_MAX] = { 0 };

// Each InitData sits behind a unique_ptr so that its address survives growth of the vector,
// because InitObject and the engine's userdata hold raw pointers to it. Entries are not removed,
// so those pointers stay good after the InitObject is gone.
std::vector<std::unique_ptr<GDExtensionBinding::InitData>> &init_data_list() {
	static std::vector<std::unique_ptr<GDExtensionBinding::InitData>> list;
	return list;
}

// T must be the signature that belongs to p_name, as nothing checks the pair. An unknown name that
// yields null stays null, which the callers test for.
template <typename T>
T load_proc(GDExtensionInterfaceGetProcAddress p_get_proc_address, const char *p_name) {
	return reinterpret_cast<T>(reinterpret_cast<void *>(p_get_proc_address(p_name)));
}

} // namespace

// The first valid registration wins and a later one is reported and dropped. An invalid one, for
// example with a size of 0, does not block the next, which overwrites it.
internal::DocDataRegistration::DocDataRegistration(const char *p_hash, int p_uncompressed_size, int p_compressed_size, const unsigned char *p_data) {
	DocData &data = doc_data();
	if (data.is_valid()) {
		ERR_PRINT("Attempting to register documentation data when we already have some - discarding.");
		return;
	}
	data.hash = p_hash;
	data.uncompressed_size = p_uncompressed_size;
	data.compressed_size = p_compressed_size;
	data.data = p_data;
}

// On every failure this returns false before r_initialization is written, so the engine gets no
// level callbacks from a refused load.
GDExtensionBool GDExtensionBinding::init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, InitData *p_init_data, GDExtensionInitialization *r_initialization) {
	if (!p_init_data || !p_init_data->init_callback) {
		ERR_FAIL_V_MSG(false, "Initialization callback must be defined.");
	}

	// The version is checked before the other functions are fetched, so that an engine too old to
	// have them is refused with a message about its version.
	auto get_version = load_proc<GDExtensionInterfaceGetGodotVersion2>(p_get_proc_address, "get_godot_version2");
	ERR_FAIL_NULL_V_MSG(get_version, false, "Unable to load GDExtension interface function get_godot_version2()");
	GDExtensionGodotVersion2 version = {};
	get_version(&version);
	bool compatible;
	// The first part that differs decides. Against 4.5.0, an engine 4.4.3 fails on the minor
	// number, 5.0.0 passes on the major number alone, and 4.5.1 passes on the patch.
	if (version.major != BINDING_VERSION_MAJOR) {
		compatible = version.major > BINDING_VERSION_MAJOR;
	} else if (version.minor != BINDING_VERSION_MINOR) {
		compatible = version.minor > BINDING_VERSION_MINOR;
	} else {
		compatible = version.patch >= BINDING_VERSION_PATCH;
	}
	if (!compatible) {
		char message[160];
		snprintf(message, sizeof(message), "Cannot load a GDExtension built for Godot %u.%u.%u using an older version of Godot (%u.%u.%u).",
				BINDING_VERSION_MAJOR, BINDING_VERSION_MINOR, BINDING_VERSION_PATCH, version.major, version.minor, version.patch);
		ERR_PRINT(message);
		return false;
	}

	Interface &iface = interface();
	iface.library = p_library;
	iface.register_main_loop_callbacks = load_proc<GDExtensionInterfaceRegisterMainLoopCallbacks>(p_get_proc_address, "register_main_loop_callbacks");
	iface.editor_help_load_xml = load_proc<GDExtensionsInterfaceEditorHelpLoadXmlFromUtf8CharsAndLen>(p_get_proc_address, "editor_help_load_xml_from_utf8_chars_and_len");
	ERR_FAIL_NULL_V_MSG(iface.register_main_loop_callbacks, false, "Unable to load GDExtension interface function register_main_loop_callbacks()");
	ERR_FAIL_NULL_V_MSG(iface.editor_help_load_xml, false, "Unable to load GDExtension interface function editor_help_load_xml_from_utf8_chars_and_len()");

	r_initialization->initialize = initialize_level;
	r_initialization->deinitialize = deinitialize_level;
	// This pointer comes back as p_userdata in both level callbacks, so the InitData must outlive
	// this call.
	r_initialization->userdata = p_init_data;
	r_initialization->minimum_initialization_level = p_init_data->minimum_initialization_level;
	return true;
}

// current_level is set first so that the user's callback runs under the right level. The callback
// precedes ClassDB::initialize(), so what it registers is already in place when the level is set
// up.
void GDExtensionBinding::initialize_level(void *p_userdata, GDExtensionInitializationLevel p_level) {
	ERR_FAIL_COND(static_cast<ModuleInitializationLevel>(p_level) >= MODULE_INITIALIZATION_LEVEL_MAX);
	ClassDB::current_level = p_level;

	InitData *init_data = static_cast<InitData *>(p_userdata);
	if (init_data && init_data->init_callback) {
		init_data->init_callback(static_cast<ModuleInitializationLevel>(p_level));
	}

	if (level_initialized[p_level] == 0) {
		ClassDB::initialize(p_level);
	}
	level_initialized[p_level]++;

	// The engine receives the address of a struct inside the InitData, so callbacks have to be
	// registered before the CORE level starts.
	if (p_level == GDEXTENSION_INITIALIZATION_CORE && init_data && init_data->has_main_loop_callbacks()) {
		interface().register_main_loop_callbacks(interface().library, &init_data->main_loop_callbacks); // NOLINT(clang-analyzer-core.CallAndMessage): the entry function refuses to load without it
	}

	if (p_level == GDEXTENSION_INITIALIZATION_EDITOR && doc_data().is_valid()) {
		doc_data().load();
	}
}

// The user's callback runs first, while the level's classes are still registered. Editor plug-ins
// are removed before ClassDB drops the level, since a plug-in is itself an extension class.
void GDExtensionBinding::deinitialize_level(void *p_userdata, GDExtensionInitializationLevel p_level) {
	ERR_FAIL_COND(static_cast<ModuleInitializationLevel>(p_level) >= MODULE_INITIALIZATION_LEVEL_MAX);
	ClassDB::current_level = p_level;

	InitData *init_data = static_cast<InitData *>(p_userdata);
	if (init_data && init_data->terminate_callback) {
		init_data->terminate_callback(static_cast<ModuleInitializationLevel>(p_level));
	}

	level_initialized[p_level]--;
	if (level_initialized[p_level] == 0) {
		EditorPlugins::deinitialize(p_level);
		ClassDB::deinitialize(p_level);
	}
}

// The static list owns the InitData and this object only points to it, so the InitObject may be a
// local variable of the entry function.
GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) {
	get_proc_address = p_get_proc_address;
	library = p_library;
	initialization = r_initialization;
	init_data_list().push_back(std::make_unique<InitData>());
	init_data = init_data_list().back().get();
}

// The method can be const because it changes the InitData pointed to and not this object. A second
// call replaces the earlier callback.
void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const {
	init_data->init_callback = p_init;
}

void GDExtensionBinding::InitObject::register_terminator(Callback p_terminate) const {
	init_data->terminate_callback = p_terminate;
}

// The cast relies on both enums numbering the levels alike.
void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
	init_data->minimum_initialization_level = static_cast<GDExtensionInitializationLevel>(p_level);
}

void GDExtensionBinding::InitObject::register_startup_callback(GDExtensionMainLoopStartupCallback p_callback) const {
	init_data->main_loop_callbacks.startup_func = p_callback;
}

void GDExtensionBinding::InitObject::register_frame_callback(GDExtensionMainLoopFrameCallback p_callback) const {
	init_data->main_loop_callbacks.frame_func = p_callback;
}

void GDExtensionBinding::InitObject::register_shutdown_callback(GDExtensionMainLoopShutdownCallback p_callback) const {
	init_data->main_loop_callbacks.shutdown_func = p_callback;
}

// Call this last, as it fails unless an initializer was registered. The entry function should
// return its result to the engine.
GDExtensionBool GDExtensionBinding::InitObject::init() const {
	return GDExtensionBinding::init(get_proc_address, library, init_data, initialization);
}

} // namespace godot
