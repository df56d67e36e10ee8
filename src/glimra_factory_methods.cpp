#include "glimra.h"

#include "generated/glimra_records.gen.h"
#include "glimra_event_stream.h"
#include "glimra_poll.h"
#include "glimra_prediction.h"
#include "record_conversion.h"
#include "service_call.h"

#include <godot_cpp/core/class_db.hpp>

namespace godot {

using Api = GlimraSDK::GlimraSDKApi;
using GlimraGodot::service_call_resolving;
using GlimraGodot::to_core;
using GlimraGodot::to_script;

namespace {

// The resolve callback that hands the script a live object made from the core's answer.
template <class Core, class Make>
auto resolve_with(Make p_make) {
	return [p_make](const Ref<GlimraTask> &p_task) {
		return [p_task, p_make](const Core &p_answer) { p_task->resolve(p_make(to_script(p_answer))); };
	};
}

} // namespace

// Like every enum a script passes, the kind keeps its low 8 bits; the core refuses unknown kinds.
Ref<GlimraTask> Glimra::open_event_stream(const String &p_name, EventStreamKind p_kind) {
	const GlimraSDK::EventStreamRequest request{ GlimraSDK::EventStreamKind(uint8_t(p_kind)) };
	return service_call_resolving(*this, p_name, &Api::subscribe_to_event_stream,
			resolve_with<GlimraSDK::EventStreamDesc>(&GlimraEventStream::create), request);
}

Ref<GlimraTask> Glimra::subscribe_to_events(EventStreamKind p_kind) {
	return open_event_stream("subscribe_to_events", p_kind);
}

Ref<GlimraTask> Glimra::new_poll(const Ref<GlimraPollDefinition> &p_definition) {
	return service_call_resolving(*this, "new_poll", &Api::create_poll,
			resolve_with<GlimraSDK::PollInfo>(&GlimraPoll::create), to_core(p_definition));
}

Ref<GlimraTask> Glimra::new_prediction(const Ref<GlimraPredictionDefinition> &p_definition) {
	return service_call_resolving(*this, "new_prediction", &Api::create_prediction,
			resolve_with<GlimraSDK::PredictionInfo>(&GlimraPrediction::create), to_core(p_definition));
}

} // namespace godot
