/*
 * Declares the base for editor plugins, which place controls in dock slots and override the
 * underscore virtuals to describe themselves and react to being switched on or off.
 */
#pragma once

#include <godot_cpp/classes/editor_plugin_registration.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shortcut.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Control;

class EditorPlugin : public Node {
	GDEXTENSION_CLASS(EditorPlugin, Node)

public:
	enum DockSlot {
		DOCK_SLOT_LEFT_UL = 0,
		DOCK_SLOT_LEFT_BL = 1,
		DOCK_SLOT_LEFT_UR = 2,
		DOCK_SLOT_LEFT_BR = 3,
		DOCK_SLOT_RIGHT_UL = 4,
		DOCK_SLOT_RIGHT_BL = 5,
		DOCK_SLOT_RIGHT_UR = 6,
		DOCK_SLOT_RIGHT_BR = 7,
		// Counts the slots 0 to 7 and is not itself a place to dock.
		DOCK_SLOT_MAX = 8,
	};

	// Without a shortcut argument, the nullptr default becomes an empty Ref.
	void add_control_to_dock(EditorPlugin::DockSlot p_slot, Control *p_control, const Ref<Shortcut> &p_shortcut = nullptr);
	void remove_control_from_docks(Control *p_control);
	virtual String _get_plugin_name() const;
	virtual bool _has_main_screen() const;
	virtual void _enable_plugin();
	virtual void _disable_plugin();
};

} // namespace godot

VARIANT_ENUM_CAST(EditorPlugin::DockSlot);
