/*
 * Gives nodes a visibility flag that starts true, with a setter, a getter and show/hide shortcuts.
 */
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class CanvasItem : public Node {
	GDEXTENSION_CLASS(CanvasItem, Node)

	bool visible = true;

public:
	void set_visible(bool p_visible);
	bool is_visible() const;
	void show();
	void hide();
};

} // namespace godot
