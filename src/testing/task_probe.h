#pragma once

#include "generated/glimra_records.gen.h"
#include "glimra_poll.h"
#include "glimra_prediction.h"
#include "glimra_task.h"

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

// Test builds only: lets GDScript tests finish tasks as the engine layer does, in any order and more
// than once, and track a poll or prediction in any state, as the engine singleton "GlimraTaskProbe".
class GlimraTaskProbe : public Object {
	GDCLASS(GlimraTaskProbe, Object)

protected:
	static void _bind_methods();

public:
	Ref<GlimraTask> create_task(const String &p_operation);
	void resolve_task(const Ref<GlimraTask> &p_task, const Variant &p_result);
	void reject_task(const Ref<GlimraTask> &p_task, const String &p_error);
	Ref<GlimraPoll> track_poll(const Ref<GlimraPollInfo> &p_info);
	Ref<GlimraPrediction> track_prediction(const Ref<GlimraPredictionInfo> &p_info);
};

} // namespace godot

namespace GlimraGodot {

// At SCENE level, after GlimraTask; undone at SCENE-level deinitialisation.
void register_task_probe();
void unregister_task_probe();

} // namespace GlimraGodot
