/*
 * Holds the script calls that need more than a plain forward to the core: they share recent tasks,
 * build a request from simpler arguments or reshape the answer. Each request method returns a
 * task, and problems found before the core is asked are reported by rejecting that task. The
 * authentication and subscription calls keep their last tasks in members of the instance, stamped
 * with engine ticks, so that repeated calls from a script reuse one request.
 */
#include "glimra.h"

#include "generated/glimra_records.gen.h"
#include "platform/engine_clock.h"
#include "record_conversion.h"
#include "service_call.h"
#include "string_conversion.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <iterator>

namespace godot {

using Api = GlimraSDK::GlimraSDKApi;

namespace {

constexpr uint64_t AUTH_INFO_SHARED_MSEC = 250;
constexpr uint64_t SUBSCRIPTION_CHECK_SHARED_MSEC = 15000;

String scope_string(int64_t p_scope) {
	// The number comes straight from a script, so it is checked against the table before indexing;
	// an unknown one gives an empty text, which build_oauth_scopes then skips.
	if (p_scope < 0 || p_scope >= int64_t(std::size(Glimra::OAUTH_SCOPE_TEXTS))) {
		return String();
	}
	return Glimra::OAUTH_SCOPE_TEXTS[p_scope];
}

uint64_t now_msec() {
	return static_cast<uint64_t>(GlimraGodot::engine_ticks_msec());
}

} // namespace

String Glimra::oauth_scope_to_string(OAuthScope p_scope) {
	return scope_string(p_scope);
}

// Numbers name scopes, texts are taken as they are; anything else, and repeats, are left out.
String Glimra::build_oauth_scopes(const Array &p_scopes) {
	// Keeps the order of first appearance: [" a ", "b", "a", 1.5] gives "a b".
	PackedStringArray taken;
	for (int64_t i = 0; i < p_scopes.size(); i++) {
		const Variant &scope = p_scopes[i];
		String text;
		if (scope.get_type() == Variant::INT) {
			text = scope_string(int64_t(scope));
		} else if (scope.get_type() == Variant::STRING || scope.get_type() == Variant::STRING_NAME) {
			text = String(scope).strip_edges();
		}
		if (!text.is_empty() && !taken.has(text)) {
			taken.push_back(text);
		}
	}
	return String(" ").join(taken);
}

// A failed task is shared too, so a script retrying every frame does not flood the service.
Ref<GlimraTask> Glimra::get_authentication_info(const Array &p_scopes) {
	// The joined text also serves as the key for sharing, so the same scopes in another order
	// count as a different request.
	const String scopes = build_oauth_scopes(p_scopes);
	const uint64_t now = now_msec();
	// The window runs from the start of the request, not its end: a task made at tick 1000 is
	// shared up to 1249, and a call at 1250 makes a new one even if the first is still running.
	if (auth_info_task.is_valid() && auth_info_scopes == scopes && now < auth_info_ticks_msec + AUTH_INFO_SHARED_MSEC) {
		return auth_info_task;
	}
	Ref<GlimraTask> task = GlimraTask::create("get_authentication_info");
	// Stored before anything can fail, so that the rejections below are shared as well.
	auth_info_task = task;
	auth_info_scopes = scopes;
	auth_info_ticks_msec = now;

	std::shared_ptr<GlimraSDK::GlimraSDKApi> core = acquire_api(task);
	if (!core) {
		return task;
	}
	// Checked after the core is acquired, so a missing Client ID is reported ahead of missing
	// scopes.
	if (scopes.is_empty()) {
		task->reject("Requesting zero scopes is not supported. Pass at least one Glimra.OAuthScope.");
		return task;
	}
	// An empty address means the user is logged in already: nothing to show.
	auto resolve = [task](const GlimraSDK::AuthenticationInfo &p_info) {
		task->resolve(p_info.uri.empty() ? Variant() : Variant(GlimraGodot::to_script(p_info)));
	};
	GlimraGodot::call_core(*core, &Api::get_authentication_info, task, resolve, GlimraGodot::to_core_string(scopes));
	return task;
}

// A failed check is retried at once; a running or successful one is shared for 15 seconds.
Ref<GlimraTask> Glimra::check_user_subscription(const String &p_broadcaster_id) {
	const uint64_t now = now_msec();
	const auto cached = subscription_checks.find(p_broadcaster_id);
	// A check made at tick 1000 can be shared up to 15999. Within that time a task that has
	// completed without success falls through to a new request.
	if (cached != subscription_checks.end() && now - cached->second.ticks_msec < SUBSCRIPTION_CHECK_SHARED_MSEC) {
		const Ref<GlimraTask> &task = cached->second.task;
		if (!task->is_completed() || task->is_successful()) {
			return task;
		}
	}
	// Sweeps out the expired entries of all broadcasters, so the map does not grow with every ID
	// ever asked about. erase returns the next entry, which keeps the loop valid while it removes.
	for (auto entry = subscription_checks.begin(); entry != subscription_checks.end();) {
		entry = now - entry->second.ticks_msec >= SUBSCRIPTION_CHECK_SHARED_MSEC ? subscription_checks.erase(entry) : std::next(entry);
	}
	Ref<GlimraTask> task = GlimraGodot::service_call(*this, "check_user_subscription", &Api::check_user_subscription,
			GlimraGodot::to_core_string(p_broadcaster_id));
	// Replaces a failed entry that was too young for the sweep. The time is the one read on entry,
	// before the request was made.
	subscription_checks[p_broadcaster_id] = SubscriptionCheck{ task, now };
	return task;
}

Ref<GlimraTask> Glimra::get_drop_entitlements(const String &p_game_id, DropFulfillmentStatus p_fulfillment_status) {
	Ref<GlimraDropEntitlementQuery> query;
	query.instantiate();
	query->set_game_id(p_game_id);
	query->set_fulfillment_status(p_fulfillment_status);
	return GlimraGodot::service_call(*this, "get_drop_entitlements", &Api::get_drop_entitlements, GlimraGodot::to_core(query));
}

// Nil for a channel that is offline or unknown.
Ref<GlimraTask> Glimra::get_stream_info_by_id(const String &p_channel_id) {
	GlimraSDK::StreamQuery query;
	query.user_ids.push_back(GlimraGodot::to_core_string(p_channel_id));
	// Works in two steps: the outer lambda receives the task, and the callback it returns holds a
	// reference to it, so the task stays alive until the answer arrives.
	auto make_resolve = [](const Ref<GlimraTask> &p_task) {
		return [p_task](const GlimraSDK::StreamQueryResult &p_result) {
			p_task->resolve(p_result.streams.empty() ? Variant() : Variant(GlimraGodot::to_script(p_result.streams.front())));
		};
	};
	return GlimraGodot::service_call_resolving(*this, "get_stream_info_by_id", &Api::query_streams, make_resolve, query);
}

// An empty list is still sent: the script asked, and the service's answer tells it how that went.
Ref<GlimraTask> Glimra::fulfill_drop_entitlement_list(const TypedArray<GlimraDropEntitlement> &p_entitlements) {
	PackedStringArray ids;
	for (int64_t i = 0; i < p_entitlements.size(); i++) {
		const Ref<GlimraDropEntitlement> entitlement = p_entitlements[i];
		// Null entries and those without an ID are skipped, so the request may carry fewer IDs
		// than the script passed.
		if (entitlement.is_valid() && !entitlement->get_id().is_empty()) {
			ids.push_back(entitlement->get_id());
		}
	}
	return fulfill_drop_entitlements(ids);
}

Ref<GlimraTask> Glimra::resolve_custom_reward_event(const Ref<GlimraCustomRewardEvent> &p_event, CustomRewardRedemptionState p_resolution) {
	// Rejects a task instead of returning null, so the script can await the result either way.
	if (p_event.is_null()) {
		Ref<GlimraTask> task = GlimraTask::create("resolve_custom_reward");
		task->reject("No custom reward event given.");
		return task;
	}
	Ref<GlimraCustomRewardResolveRequest> request;
	request.instantiate();
	request->set_redemption_id(p_event->get_redemption_id());
	request->set_custom_reward_id(p_event->get_custom_reward_id());
	request->set_broadcaster_id(p_event->get_broadcaster_id());
	request->set_resolution(p_resolution);
	return resolve_custom_reward(request);
}

} // namespace godot
