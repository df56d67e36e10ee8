#pragma once

#include "glimra.h"
#include "glimra_task.h"
#include "service_call.h"

#include <glimra/glimra_sdk.h>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/string.hpp>

#include <exception>
#include <memory>

// Follow, On update and Close of the poll and prediction trackers, written once for both.
// A Tracker names its records (Info, CoreInfo), its core operations (core_wait, core_unsubscribe),
// its texts (update_operation, no_longer_tracked), whether an info still runs (_is_running), its
// tasks in closing order (_tasks) and what it adds after `updated` (_after_updated).
namespace GlimraGodot {

template <class Tracker>
struct Tracking {
	using Info = typename Tracker::Info;
	using CoreInfo = typename Tracker::CoreInfo;

	static void follow(const godot::Ref<Tracker> &p_tracker) {
		Tracker &tracker = *p_tracker.ptr();
		if (tracker.closed) {
			return;
		}
		if (!Tracker::_is_running(tracker.info)) {
			on_update(p_tracker, tracker.info);
			return;
		}
		// One wait is enough: every update reaches it, however many answers to end requests come meanwhile.
		if (tracker.waiting) {
			return;
		}
		godot::Glimra *glimra = godot::Glimra::get_live_instance();
		const std::shared_ptr<GlimraSDK::GlimraSDKApi> core = glimra ? glimra->get_running_api() : nullptr;
		if (!core) {
			fail(tracker, "The Glimra library is not running.");
			return;
		}
		tracker.waiting = true;
		auto resolve = [p_tracker](const CoreInfo &p_info) {
			p_tracker->waiting = false;
			if (!p_tracker->closed) {
				on_update(p_tracker, to_script(p_info));
			}
		};
		auto reject = [p_tracker](const std::exception &p_error) {
			p_tracker->waiting = false;
			if (!p_tracker->closed) {
				fail(*p_tracker.ptr(), godot::String::utf8(p_error.what()));
			}
		};
		try {
			((*core).*Tracker::core_wait)(to_core_string(tracker.info->get_id()), resolve, reject);
		} catch (const std::exception &p_error) {
			tracker.waiting = false;
			fail(tracker, godot::String::utf8(p_error.what()));
		}
	}

	// The next update task is in place before the finished one resolves, so a script that asks for
	// it from its `updated` handler already gets the one for the following update.
	static void on_update(const godot::Ref<Tracker> &p_tracker, const godot::Ref<Info> &p_info) {
		Tracker &tracker = *p_tracker.ptr();
		tracker.info = p_info;
		const bool running = Tracker::_is_running(p_info);
		const godot::Ref<godot::GlimraTask> finished = tracker.update_task;
		if (running) {
			tracker.update_task = godot::GlimraTask::create(Tracker::update_operation);
		}
		if (finished.is_valid()) {
			finished->resolve(p_info);
		}
		tracker.emit_signal("updated", p_info);
		tracker._after_updated();
		if (running) {
			follow(p_tracker);
			return;
		}
		if (tracker.ended_task.is_valid()) {
			tracker.ended_task->resolve(p_info);
		}
		tracker.emit_signal("ended", p_info);
		close(tracker);
	}

	// Tasks still pending are failed without a warning: the script chose to stop, not the service.
	static void close(Tracker &p_tracker) {
		if (p_tracker.closed) {
			return;
		}
		p_tracker.closed = true;
		for (const godot::Ref<godot::GlimraTask> &task : p_tracker._tasks()) {
			if (task.is_valid() && !task->is_completed()) {
				task->silence_error_warning();
				task->reject(Tracker::no_longer_tracked);
			}
		}
		godot::Glimra *glimra = godot::Glimra::get_live_instance();
		const std::shared_ptr<GlimraSDK::GlimraSDKApi> core = glimra ? glimra->get_running_api() : nullptr;
		if (core && p_tracker.info.is_valid()) {
			try {
				((*core).*Tracker::core_unsubscribe)(
						to_core_string(p_tracker.info->get_id()), [] {}, [](const std::exception &) {});
			} catch (const std::exception &) {
				// Nothing is left to tell: the tracker is closed either way.
			}
		}
	}

	static void fail(Tracker &p_tracker, const godot::String &p_message) {
		for (const godot::Ref<godot::GlimraTask> &task : p_tracker._tasks()) {
			if (task.is_valid()) {
				task->reject(p_message);
			}
		}
		close(p_tracker);
	}

	// An end request's answer updates the tracker before the script's task resolves with it.
	template <class Operation, class Request>
	static godot::Ref<godot::GlimraTask> request_end(const godot::Ref<Tracker> &p_tracker, const godot::String &p_operation,
			Operation p_core_operation, const Request &p_request) {
		godot::Ref<godot::GlimraTask> task = godot::GlimraTask::create(p_operation);
		godot::Glimra *glimra = godot::Glimra::get_live_instance();
		if (!glimra) {
			task->reject("The Glimra library is not running.");
			return task;
		}
		const std::shared_ptr<GlimraSDK::GlimraSDKApi> core = glimra->acquire_api(task);
		if (!core) {
			return task;
		}
		auto resolve = [p_tracker, task](const CoreInfo &p_answer) {
			const godot::Ref<Info> info = to_script(p_answer);
			if (!p_tracker->closed) {
				on_update(p_tracker, info);
			}
			task->resolve(info);
		};
		call_core(*core, p_core_operation, task, resolve, p_request);
		return task;
	}
};

} // namespace GlimraGodot
