/*
 * Implements the node tree, its timers and the process step that drives them. Adding a node under
 * a parent inside the tree sends enter notifications downwards and then ready notifications
 * upwards; removal sends exit notifications before the link is cut. process_scene_tree walks a
 * snapshot of instance ids, advancing timers, HTTP requests and _process, and then deletes the
 * queued nodes. Ids are used instead of pointers across these steps because callbacks may free
 * nodes.
 */
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/http_request.hpp>
#include <godot_cpp/classes/timer.hpp>

#include <godot_cpp/core/memory.hpp>

#include "runtime.hpp"

#include <algorithm>

namespace godot {

using standin::internal::runtime;

void Node::_propagate_enter_tree() {
	// Set before the notification so that _enter_tree and tree_entered handlers already see the
	// node inside the tree.
	inside_tree = true;
	notification(NOTIFICATION_ENTER_TREE);
	emit_signal("tree_entered");
	// Iterates over a copy, since a handler that changes the child list would invalidate iterators
	// into it.
	for (Node *child : std::vector<Node *>(children)) {
		child->_propagate_enter_tree();
	}
}

// Children are ready before their parent; a node becomes ready only once.
void Node::_propagate_ready() {
	for (Node *child : std::vector<Node *>(children)) {
		child->_propagate_ready();
	}
	if (!ready_notified) {
		// Set before notifying, so is_node_ready is already true inside _ready. It is not reset on
		// exit, so a node that is removed and added again gets no second _ready.
		ready_notified = true;
		notification(NOTIFICATION_READY);
		emit_signal("ready");
	}
}

// Children leave before their parent.
void Node::_propagate_exit_tree() {
	for (auto it = children.rbegin(); it != children.rend(); ++it) {
		(*it)->_propagate_exit_tree();
	}
	// tree_exiting and _exit_tree still run with inside_tree true; tree_exited comes after the
	// flag is cleared.
	emit_signal("tree_exiting");
	notification(NOTIFICATION_EXIT_TREE);
	inside_tree = false;
	emit_signal("tree_exited");
}

void Node::_dispatch_notification(int p_what, bool p_reversed) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			_enter_tree();
			break;
		case NOTIFICATION_EXIT_TREE:
			_exit_tree();
			break;
		case NOTIFICATION_READY:
			_ready();
			break;
		case NOTIFICATION_PROCESS:
			_process(runtime().process_delta);
			break;
		case NOTIFICATION_PREDELETE: {
			auto &docks = runtime().docks;
			// Drops dock records for this node, which would otherwise keep a dangling control
			// pointer.
			docks.erase(std::remove_if(docks.begin(), docks.end(), [this](const standin::DockRecord &p_dock) { return static_cast<Node *>(p_dock.control) == this; }), docks.end());
			if (parent) {
				// Detaching first lets the whole subtree receive its exit notifications while the
				// children still exist.
				parent->remove_child(this);
			}
			// A copy is needed because each deleted child removes itself from this list through
			// its own predelete step.
			for (Node *child : std::vector<Node *>(children)) {
				memdelete(child);
			}
			break;
		}
		default:
			break;
	}
	Object::_dispatch_notification(p_what, p_reversed);
}

void Node::set_name(const StringName &p_name) {
	ERR_FAIL_COND_MSG(p_name.is_empty(), "Node name cannot be empty.");
	name = p_name;
}

StringName Node::get_name() const {
	return name;
}

void Node::add_child(Node *p_node, bool /*p_force_readable_name*/, Node::InternalMode /*p_internal*/) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND_MSG(p_node == this, "Can't add child '" + String(p_node->get_name()) + "' to itself.");
	ERR_FAIL_COND_MSG(p_node->parent != nullptr, "Can't add child '" + String(p_node->get_name()) + "' to '" + String(get_name()) + "', already has a parent '" + String(p_node->parent->get_name()) + "'.");
	if (p_node->name.is_empty()) {
		// Builds a name from class and id, such as "@Node@42"; the mask keeps the low 32 bits of
		// the id.
		p_node->name = "@" + p_node->get_class() + "@" + itos(int64_t(p_node->get_instance_id() & 0xffffffff));
	}
	p_node->parent = this;
	children.push_back(p_node);
	if (inside_tree) {
		// The whole subtree enters before any of it becomes ready, so _ready can rely on its
		// descendants being inside the tree.
		p_node->_propagate_enter_tree();
		p_node->_propagate_ready();
	}
}

void Node::remove_child(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	auto it = std::find(children.begin(), children.end(), p_node);
	ERR_FAIL_COND_MSG(it == children.end(), "Cannot remove child '" + String(p_node->get_name()) + "' as it is not a child of this node.");
	if (p_node->inside_tree) {
		p_node->_propagate_exit_tree();
	}
	// Searches again because exit handlers ran in between and may have changed the list, leaving
	// the first iterator invalid.
	children.erase(std::find(children.begin(), children.end(), p_node));
	p_node->parent = nullptr;
}

int32_t Node::get_child_count(bool /*p_include_internal*/) const {
	return int32_t(children.size());
}

Node *Node::get_child(int32_t p_idx, bool /*p_include_internal*/) const {
	// Negative indices count from the end: with three children, -1 becomes 2, while -4 becomes -1
	// and fails with null.
	if (p_idx < 0) {
		p_idx += int32_t(children.size());
	}
	ERR_FAIL_COND_V(p_idx < 0 || p_idx >= int32_t(children.size()), nullptr);
	return children[size_t(p_idx)];
}

Node *Node::get_parent() const { return parent; }
bool Node::is_inside_tree() const { return inside_tree; }
bool Node::is_node_ready() const { return ready_notified; }
void Node::set_process(bool p_enable) { processing = p_enable; }
bool Node::is_processing() const { return processing; }

void Node::queue_free() {
	auto &queue = runtime().delete_queue;
	// Keeps the id from being queued twice; deletion waits until the end of a process step.
	if (std::find(queue.begin(), queue.end(), get_instance_id()) == queue.end()) {
		queue.push_back(get_instance_id());
	}
}

void Node::_process(double) {}
void Node::_enter_tree() {}
void Node::_exit_tree() {}
void Node::_ready() {}

void Timer::_dispatch_notification(int p_what, bool p_reversed) {
	Node::_dispatch_notification(p_what, p_reversed);
	// Comes after the base dispatch, so _ready can still change autostart or the wait time.
	if (p_what == NOTIFICATION_READY && autostart) {
		start();
	}
}

void Timer::_advance(double p_delta) {
	if (is_stopped() || paused) {
		return;
	}
	time_left -= p_delta;
	if (time_left < 0) {
		// The state is settled before the signal, so a timeout handler can call start again. A
		// repeating timer carries its overshoot: with a wait of 1.0, 0.1 left and a step of 0.25,
		// it goes to -0.15 and then 0.85.
		if (one_shot) {
			stop();
		} else {
			time_left += wait_time;
		}
		emit_signal("timeout");
	}
}

void Timer::set_wait_time(double p_time_sec) {
	ERR_FAIL_COND_MSG(p_time_sec <= 0, "Time should be greater than zero.");
	wait_time = p_time_sec;
}

double Timer::get_wait_time() const { return wait_time; }
void Timer::set_one_shot(bool p_enable) { one_shot = p_enable; }
bool Timer::is_one_shot() const { return one_shot; }
void Timer::set_autostart(bool p_enable) { autostart = p_enable; }
bool Timer::has_autostart() const { return autostart; }

void Timer::start(double p_time_sec) {
	ERR_FAIL_COND_MSG(!is_inside_tree(), "Unable to start the timer because it's not inside the scene tree. Either add it or set autostart to true.");
	// A positive argument replaces wait_time for later rounds too; zero or less restarts with the
	// stored one.
	if (p_time_sec > 0) {
		set_wait_time(p_time_sec);
	}
	time_left = wait_time;
}

void Timer::stop() {
	// Any value at or below zero reads as stopped, and get_time_left reports it as 0. Clearing
	// autostart means a stop before ready also prevents the automatic start.
	time_left = -1;
	autostart = false;
}

void Timer::set_paused(bool p_paused) { paused = p_paused; }
bool Timer::is_paused() const { return paused; }
bool Timer::is_stopped() const { return time_left <= 0; }
double Timer::get_time_left() const { return std::max(time_left, 0.0); }

} // namespace godot

namespace standin::internal {

namespace {

void collect(godot::Node *p_node, std::vector<uint64_t> &r_ids) {
	// Parents come before their children, which fixes the processing order.
	r_ids.push_back(p_node->get_instance_id());
	for (int32_t i = 0; i < p_node->get_child_count(); i++) {
		collect(p_node->get_child(i), r_ids);
	}
}

} // namespace

// One process step of the scene tree: timers and _process, then the nodes queued for deletion.
void process_scene_tree() {
	Runtime &rt = runtime();
	// Ticks moving from 1000 to 1016 give a delta of 0.016 seconds.
	rt.process_delta = double(rt.ticks_msec - rt.last_frame_msec) / 1000.0;
	rt.last_frame_msec = rt.ticks_msec;
	std::vector<uint64_t> ids;
	collect(rt.scene_root, ids);
	for (uint64_t id : ids) {
		godot::Node *node = godot::Object::cast_to<godot::Node>(godot::ObjectDB::get_instance(id));
		// Skips nodes that an earlier callback freed or took out of the tree. Nodes added during
		// the walk are not in the snapshot and wait for the next step.
		if (!node || !node->is_inside_tree()) {
			continue;
		}
		if (godot::Timer *timer = godot::Object::cast_to<godot::Timer>(node)) {
			timer->_advance(rt.process_delta);
		}
		if (godot::HTTPRequest *request = godot::Object::cast_to<godot::HTTPRequest>(node)) {
			request->_update();
		}
		if (node->is_processing()) {
			node->notification(godot::Node::NOTIFICATION_PROCESS);
		}
	}
	std::vector<uint64_t> doomed;
	// Swapping empties the shared queue first, so nodes queued by a destructor or exit handler are
	// left for the next step.
	doomed.swap(rt.delete_queue);
	for (uint64_t id : doomed) {
		// A queued child may already be gone with its queued parent, in which case the lookup
		// gives null.
		if (godot::Object *object = godot::ObjectDB::get_instance(id)) {
			godot::memdelete(object);
		}
	}
}

} // namespace standin::internal
