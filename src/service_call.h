#pragma once

#include "generated/glimra_records.gen.h"
#include "glimra.h"
#include "glimra_task.h"

#include <glimra/glimra_sdk.h>

#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// How a script call runs one core operation: the task is created first, the callbacks hold the
// task and never the singleton, and every failure ends up as the task's error.
namespace GlimraGodot {

inline godot::Variant to_variant(const GlimraSDK::VoidResult &) {
	return godot::Variant();
}

template <class Core>
godot::Variant to_variant(const Core &p_record) {
	return to_script(p_record);
}

// The resolve callback type of a core operation: its second-to-last parameter.
template <class Operation>
struct ResolveOf;

template <class... Parameters>
struct ResolveOf<void (GlimraSDK::IGlimraSDKApiCommon::*)(Parameters...)> {
	using type = std::decay_t<std::tuple_element_t<sizeof...(Parameters) - 2, std::tuple<Parameters...>>>;
};

template <class Callback>
struct ResolveWithRecord;

template <class Core>
struct ResolveWithRecord<std::function<void(const Core &)>> {
	static std::function<void(const Core &)> make(const godot::Ref<godot::GlimraTask> &p_task) {
		return [p_task](const Core &p_result) { p_task->resolve(to_variant(p_result)); };
	}
};

template <>
struct ResolveWithRecord<std::function<void()>> {
	static std::function<void()> make(const godot::Ref<godot::GlimraTask> &p_task) {
		return [p_task]() { p_task->resolve(godot::Variant()); };
	}
};

inline GlimraSDK::Reject reject_into(const godot::Ref<godot::GlimraTask> &p_task) {
	return [p_task](const std::exception &p_error) { p_task->reject(godot::String::utf8(p_error.what())); };
}

// Calls the operation with a resolve callback of the caller's own; a throwing call fails the task.
template <class Operation, class Resolve, class... Args>
void call_core(GlimraSDK::GlimraSDKApi &p_core, Operation p_operation, const godot::Ref<godot::GlimraTask> &p_task,
		Resolve p_resolve, const Args &...p_args) {
	try {
		(p_core.*p_operation)(p_args..., std::move(p_resolve), reject_into(p_task));
	} catch (const std::exception &p_error) {
		p_task->reject(godot::String::utf8(p_error.what()));
	}
}

// The whole service call, with the resolve callback p_make_resolve makes for the task.
template <class Operation, class MakeResolve, class... Args>
godot::Ref<godot::GlimraTask> service_call_resolving(godot::Glimra &p_glimra, const godot::String &p_name,
		Operation p_operation, MakeResolve p_make_resolve, const Args &...p_args) {
	godot::Ref<godot::GlimraTask> task = godot::GlimraTask::create(p_name);
	if (std::shared_ptr<GlimraSDK::GlimraSDKApi> core = p_glimra.acquire_api(task)) {
		call_core(*core, p_operation, task, p_make_resolve(task), p_args...);
	}
	return task;
}

// The whole service call: the task resolves with the operation's result as a record, or nil.
template <class Operation, class... Args>
godot::Ref<godot::GlimraTask> service_call(godot::Glimra &p_glimra, const godot::String &p_name, Operation p_operation,
		const Args &...p_args) {
	using Resolve = typename ResolveOf<Operation>::type;
	return service_call_resolving(p_glimra, p_name, p_operation, &ResolveWithRecord<Resolve>::make, p_args...);
}

} // namespace GlimraGodot
