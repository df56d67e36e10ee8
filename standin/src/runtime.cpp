/*
 * Keeps the state of one simulated engine process and answers lookups against it: classes by name,
 * objects by id, and signals, methods and properties along the parent chain. The class lookups
 * walk from child to parent with parent_of(), which tries registered classes first and then a
 * fixed table of engine classes. Objects pass through a strict sequence: expect_construction()
 * arms a flag, the Wrapped constructor consumes it, postinitialize() assigns an id and files the
 * object, and destroy_object() takes it out again. call_method() ties the lookups together by
 * finding a method, checking the arguments and filling in defaults before the call.
 */
#include "runtime.hpp"

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>

namespace standin::internal {

// Never destroyed: objects a test leaked may still reach it while the process exits.
Runtime &runtime() {
	static Runtime *state = new Runtime();
	return *state;
}

// Leaves active, options, verbose, the object table, the singletons and the scene root alone.
// SimulatedEngine therefore sets the options before calling this and frees the objects itself.
void reset_process_state() {
	Runtime &rt = runtime();
	rt.ticks_msec = 0;
	rt.frames = 0;
	rt.output.clear();
	rt.classes.clear();
	rt.initialized_classes.clear();
	rt.settings.clear();
	rt.settings_save_count = 0;
	rt.settings_changed_queued = false;
	rt.deferred.clear();
	rt.loaded_class_reference.clear();
	rt.class_reference_loads = 0;
	rt.http_endpoints.clear();
	rt.websocket_endpoints.clear();
	rt.user_files.clear();
	rt.unopenable_user_files.clear();
	rt.user_file_permissions.clear();
	rt.user_storage_full = false;
	rt.last_open_error = godot::OK;
	rt.editor_plugins.clear();
	rt.delete_queue.clear();
	rt.editor_plugin_instances.clear();
	rt.docks.clear();
	rt.opened_uris.clear();
	rt.focus_owner = 0;
	rt.last_frame_msec = 0;
	rt.process_delta = 0.0;
	rt.initialization = {};
	rt.main_loop = {};
	// Level numbers start at 0, so -1 means that none is initialised and initialize_levels()
	// begins at 0.
	rt.initialized_level = -1;
	rt.loaded = false;
	rt.main_loop_running = false;
}

std::string utf8(const godot::String &p_text) {
	godot::CharString text = p_text.utf8();
	// Passing the length keeps text after an embedded zero character, which a plain C string copy
	// would drop.
	return std::string(text.get_data(), size_t(text.length()));
}

void record_output(OutputKind p_kind, const godot::String &p_text) {
	runtime().output.push_back(OutputLine{ p_kind, utf8(p_text) });
}

// Searches linearly and returns null for engine classes that were not registered. The entry sits
// behind a unique_ptr, so the pointer survives later growth of the vector but not
// reset_process_state().
ClassEntry *find_class_entry(const godot::StringName &p_name) {
	for (auto &entry : runtime().classes) {
		if (entry->record.name == p_name) {
			return entry.get();
		}
	}
	return nullptr;
}

namespace {

// The engine classes the stand-in provides, child to parent.
const std::map<std::string, std::string> &engine_class_parents() {
	static const std::map<std::string, std::string> parents = {
		{ "Object", "" },
		{ "RefCounted", "Object" },
		{ "Resource", "RefCounted" },
		{ "Engine", "Object" },
		{ "ProjectSettings", "Object" },
		{ "Time", "Object" },
		{ "OS", "Object" },
		{ "Node", "Object" },
		{ "Timer", "Node" },
		{ "HTTPRequest", "Node" },
		{ "EditorPlugin", "Node" },
		{ "CanvasItem", "Node" },
		{ "Control", "CanvasItem" },
		{ "Container", "Control" },
		{ "BoxContainer", "Container" },
		{ "VBoxContainer", "BoxContainer" },
		{ "HBoxContainer", "BoxContainer" },
		{ "Separator", "Control" },
		{ "HSeparator", "Separator" },
		{ "Label", "Control" },
		{ "LineEdit", "Control" },
		{ "BaseButton", "Control" },
		{ "Button", "BaseButton" },
		{ "CheckBox", "Button" },
		{ "LinkButton", "BaseButton" },
		{ "Shortcut", "Resource" },
		{ "TextServer", "RefCounted" },
		{ "X509Certificate", "RefCounted" },
		{ "FileAccess", "RefCounted" },
		{ "TLSOptions", "RefCounted" },
		{ "HTTPClient", "RefCounted" },
		{ "PacketPeer", "RefCounted" },
		{ "WebSocketPeer", "PacketPeer" },
	};
	return parents;
}

// Signals the engine itself declares on the classes above.
const std::map<std::string, std::vector<std::string>> &engine_class_signals() {
	static const std::map<std::string, std::vector<std::string>> signals = {
		{ "Object", { "script_changed", "property_list_changed" } },
		{ "Resource", { "changed", "setup_local_to_scene_requested" } },
		{ "ProjectSettings", { "settings_changed" } },
		{ "Node", { "ready", "renamed", "tree_entered", "tree_exiting", "tree_exited", "child_entered_tree", "child_exiting_tree" } },
		{ "Timer", { "timeout" } },
		{ "HTTPRequest", { "request_completed" } },
		{ "CanvasItem", { "visibility_changed", "hidden", "draw" } },
		{ "Control", { "focus_entered", "focus_exited", "resized" } },
		{ "LineEdit", { "text_changed", "text_change_rejected", "text_submitted" } },
		{ "BaseButton", { "pressed", "button_up", "button_down", "toggled" } },
	};
	return signals;
}

} // namespace

// An unknown class and the root "Object" both give an empty name. The walks below rely on that to
// stop.
godot::StringName parent_of(const godot::StringName &p_class) {
	if (ClassEntry *entry = find_class_entry(p_class)) {
		return entry->record.parent;
	}
	auto it = engine_class_parents().find(utf8(p_class));
	return it == engine_class_parents().end() ? godot::StringName() : godot::StringName(godot::String::utf8(it->second.c_str()));
}

// A class counts as inheriting from itself, and an empty p_class gives false. For "CheckBox" and
// "Control" the walk is CheckBox, Button, BaseButton, Control, then true.
bool class_inherits(const godot::StringName &p_class, const godot::StringName &p_base) {
	for (godot::StringName c = p_class; !c.is_empty(); c = parent_of(c)) {
		if (c == p_base) {
			return true;
		}
	}
	return false;
}

bool class_has_signal(const godot::StringName &p_class, const godot::StringName &p_signal) {
	for (godot::StringName c = p_class; !c.is_empty(); c = parent_of(c)) {
		if (ClassEntry *entry = find_class_entry(c)) {
			if (entry->record.find_signal(p_signal)) {
				return true;
			}
			// A registered class is judged by its own record alone, so the engine table is skipped
			// and the loop moves to the parent. A registered child of Button still finds "pressed"
			// two steps further up, at BaseButton.
			continue;
		}
		auto it = engine_class_signals().find(utf8(c));
		if (it != engine_class_signals().end()) {
			for (const std::string &name : it->second) {
				if (godot::StringName(godot::String::utf8(name.c_str())) == p_signal) {
					return true;
				}
			}
		}
	}
	return false;
}

// The nearest class wins, so a method on a child hides one of the same name on its parent. Engine
// classes without an entry are passed over, not treated as the end of the chain.
const godot::MethodBind *find_method(const godot::StringName &p_class, const godot::StringName &p_method) {
	for (godot::StringName c = p_class; !c.is_empty(); c = parent_of(c)) {
		if (ClassEntry *entry = find_class_entry(c)) {
			if (const godot::MethodBind *method = entry->record.find_method(p_method)) {
				return method;
			}
		}
	}
	return nullptr;
}

const PropertyRecord *find_property(const godot::StringName &p_class, const godot::StringName &p_property) {
	for (godot::StringName c = p_class; !c.is_empty(); c = parent_of(c)) {
		if (ClassEntry *entry = find_class_entry(c)) {
			if (const PropertyRecord *property = entry->record.find_property(p_property)) {
				return property;
			}
		}
	}
	return nullptr;
}

// Null means that the id was not issued or its object is gone. The pointer stays valid while other
// objects are added, because unordered_map does not move its elements, but it dies when this
// object is erased.
ObjectEntry *find_object(uint64_t p_id) {
	auto it = runtime().objects.find(p_id);
	return it == runtime().objects.end() ? nullptr : &it->second;
}

namespace {

godot::String type_name_of(const godot::PropertyInfo &p_info) {
	if (p_info.type == godot::Variant::OBJECT && !p_info.class_name.is_empty()) {
		return p_info.class_name;
	}
	return godot::Variant::get_type_name(p_info.type);
}

bool argument_fits(const godot::Variant &p_arg, const godot::PropertyInfo &p_info) {
	// NIL as the declared type stands for a Variant parameter, which takes a value of whatever
	// type.
	if (p_info.type == godot::Variant::NIL) {
		return true;
	}
	if (!godot::Variant::can_convert_strict(p_arg.get_type(), p_info.type)) {
		return false;
	}
	if (p_info.type == godot::Variant::OBJECT && p_arg.get_type() == godot::Variant::OBJECT && !p_info.class_name.is_empty()) {
		godot::Object *object = p_arg;
		// A null object fits each object parameter. Otherwise the object must be of the declared
		// class or one derived from it.
		return object == nullptr || object->is_class(p_info.class_name);
	}
	return true;
}

} // namespace

// Failures do not throw: they are recorded as error output, copied to r_error if that is given,
// and answered with an empty Variant. On success r_error is left untouched, so callers should
// clear it beforehand.
godot::Variant call_method(godot::Object *p_object, const godot::StringName &p_method, const std::vector<godot::Variant> &p_args, std::string *r_error) {
	auto fail = [&](const godot::String &p_message) {
		record_output(OutputKind::ERROR, p_message);
		if (r_error) {
			*r_error = utf8(p_message);
		}
		return godot::Variant();
	};
	if (!p_object) {
		return fail("Invalid call. Instance is null.");
	}
	godot::String class_name = p_object->get_class();
	const godot::MethodBind *method = find_method(class_name, p_method);
	if (!method) {
		return fail("Invalid call. Nonexistent function '" + godot::String(p_method) + "' in base '" + class_name + "'.");
	}
	int argc = method->get_argument_count();
	int defaults = method->get_default_argument_count();
	int given = int(p_args.size());
	// With three parameters and two defaults, one to three arguments are accepted.
	if (given > argc || given < argc - defaults) {
		return fail("Invalid call to function '" + godot::String(p_method) + "' in base '" + class_name + "'. Expected " + godot::itos(argc) + " argument(s).");
	}
	std::vector<godot::Variant> args = p_args;
	for (int i = given; i < argc; i++) {
		// Defaults belong to the last parameters, so the index is shifted by the number of
		// required ones. With argc 3, defaults 2 and one argument given, i = 1 takes default 0 and
		// i = 2 takes default 1.
		args.push_back(method->get_default_arguments()[size_t(i - (argc - defaults))]);
	}
	for (int i = 0; i < argc; i++) {
		godot::PropertyInfo info = method->get_argument_info(i);
		if (!argument_fits(args[size_t(i)], info)) {
			return fail("Invalid type in function '" + godot::String(p_method) + "' in base '" + class_name + "'. Cannot convert argument " + godot::itos(i + 1) + " from " + godot::Variant::get_type_name(args[size_t(i)].get_type()) + " to " + type_name_of(info) + ".");
		}
	}
	// The addresses are taken after args has its final size, since a later push_back could move
	// the elements and leave the pointers dangling.
	std::vector<const godot::Variant *> pointers;
	for (const godot::Variant &arg : args) {
		pointers.push_back(&arg);
	}
	return method->call(method->is_static() ? nullptr : p_object, pointers.data());
}

} // namespace standin::internal

namespace godot::internal {

// Must come right before each construction, because one call covers a single Wrapped constructor.
void expect_construction() {
	standin::internal::runtime().constructing = true;
}

Object *get_object_instance(uint64_t p_object_id) {
	standin::internal::ObjectEntry *entry = standin::internal::find_object(p_object_id);
	return entry ? entry->object : nullptr;
}

// p_object is dereferenced without a check and must not be null.
bool is_instance_of(const Object *p_object, const StringName &p_class) {
	return standin::internal::class_inherits(p_object->get_class(), p_class);
}

// True for the first call with a given name and false afterwards, until reset_process_state()
// empties the set for the next simulated process.
bool initialize_class_once(const StringName &p_class) {
	return standin::internal::runtime().initialized_classes.insert(standin::internal::utf8(p_class)).second;
}

void postinitialize(Wrapped *p_object) {
	auto &rt = standin::internal::runtime();
	uint64_t id = rt.next_object_id++;
	// Needs the finished object: during the Wrapped constructor the dynamic type would not yet be
	// RefCounted. Bit 63 marks reference-counted objects, so counter value 2 becomes
	// 0x8000000000000002 for them and stays 2 for others.
	if (dynamic_cast<RefCounted *>(p_object)) {
		id |= uint64_t(1) << 63;
	}
	p_object->_instance_id = id; // NOLINT(clang-analyzer-core.NullDereference): only objects just created arrive here
	// The object is filed before the notification goes out, so a handler can already be found by
	// its own id.
	rt.objects[id] = standin::internal::ObjectEntry{ static_cast<Object *>(p_object), {}, {} };
	p_object->_dispatch_notification(Object::NOTIFICATION_POSTINITIALIZE, false);
}

void destroy_object(Wrapped *p_object) {
	if (!p_object) {
		return;
	}
	// Handlers still run on a whole object that find_object() can reach. The table is searched
	// afterwards because a handler may change it.
	p_object->_dispatch_notification(Object::NOTIFICATION_PREDELETE, true);
	// Connections go last: releasing them may free further objects, which edits the table.
	auto &objects = standin::internal::runtime().objects;
	auto it = objects.find(p_object->_get_instance_id());
	standin::internal::ObjectEntry entry;
	if (it != objects.end()) {
		entry = std::move(it->second);
		// Once erased, the id resolves to null while the destructor runs. The moved entry lives on
		// in the local variable until this function returns, after the delete.
		objects.erase(it);
	}
	delete p_object;
}

} // namespace godot::internal

namespace godot {

Wrapped::Wrapped() {
	auto &rt = standin::internal::runtime();
	if (!rt.constructing) {
		CRASH_NOW_MSG("Did you forget to use memnew()?");
	}
	// Clearing the flag here, in the base constructor, lets a derived constructor create further
	// objects, each with its own expect_construction().
	rt.constructing = false;
}

Wrapped::~Wrapped() {}

} // namespace godot
