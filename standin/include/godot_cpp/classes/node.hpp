/*
 * Declares the tree that the other scene classes build on. Each node links to its parent and
 * children, and the flags record whether it is in the tree, has been told it is ready and wants
 * processing. Entering, readiness and leaving pass through the subtree by the private propagate
 * methods.
 */
#pragma once

#include <vector>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace standin {
class SimulatedEngine;
}

namespace godot {

class Node : public Object {
	GDEXTENSION_CLASS(Node, Object)

	StringName name;
	// This link and the parent's children list describe the same relation, so they must change
	// together.
	Node *parent = nullptr;
	std::vector<Node *> children;
	bool inside_tree = false;
	bool ready_notified = false;
	bool processing = false;

	// Lets the simulated engine call the private propagate methods and read the flags.
	friend class standin::SimulatedEngine;
	void _propagate_enter_tree();
	void _propagate_ready();
	void _propagate_exit_tree();

protected:
	void _dispatch_notification(int p_what, bool p_reversed) override;

public:
	enum InternalMode {
		INTERNAL_MODE_DISABLED = 0,
		INTERNAL_MODE_FRONT = 1,
		INTERNAL_MODE_BACK = 2,
	};

	// These ids share one integer space with Object's 0 to 2, so a new one must not reuse a taken
	// number.
	static const int NOTIFICATION_ENTER_TREE = 10;
	static const int NOTIFICATION_EXIT_TREE = 11;
	static const int NOTIFICATION_MOVED_IN_PARENT = 12;
	static const int NOTIFICATION_READY = 13;
	static const int NOTIFICATION_PAUSED = 14;
	static const int NOTIFICATION_UNPAUSED = 15;
	static const int NOTIFICATION_PHYSICS_PROCESS = 16;
	static const int NOTIFICATION_PROCESS = 17;
	static const int NOTIFICATION_PARENTED = 18;
	static const int NOTIFICATION_UNPARENTED = 19;

	void set_name(const StringName &p_name);
	StringName get_name() const;
	// The default mode, a cast of 0, is INTERNAL_MODE_DISABLED, which makes an ordinary child.
	void add_child(Node *p_node, bool p_force_readable_name = false, Node::InternalMode p_internal = (Node::InternalMode)0);
	void remove_child(Node *p_node);
	int32_t get_child_count(bool p_include_internal = false) const;
	Node *get_child(int32_t p_idx, bool p_include_internal = false) const;
	Node *get_parent() const;
	bool is_inside_tree() const;
	bool is_node_ready() const;
	void set_process(bool p_enable);
	bool is_processing() const;
	void queue_free();

	virtual void _process(double p_delta);
	virtual void _enter_tree();
	virtual void _exit_tree();
	virtual void _ready();
};

} // namespace godot

VARIANT_ENUM_CAST(Node::InternalMode);
