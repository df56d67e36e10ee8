#pragma once

#include "glimra_task.h"

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace GlimraSDK {
class GlimraSDKApi;
}

namespace GlimraGodot {
class GodotPAL;
}

namespace godot {

class GlimraBitsLeaderboardRequest;
class GlimraCustomRewardDefinition;
class GlimraCustomRewardEvent;
class GlimraCustomRewardResolveRequest;
class GlimraDropEntitlement;
class GlimraEndPollRequest;
class GlimraEndPredictionRequest;
class GlimraEventStreamDesc;
class GlimraModifyChannelInfoRequest;
class GlimraPollDefinition;
class GlimraPredictionDefinition;
class GlimraStreamQuery;

// The engine singleton. Engine-side code reaches the newest instance alive through get_live_instance().
class Glimra : public Object {
	GDCLASS(Glimra, Object)

public:
	enum LogLevel {
		LOG_LEVEL_DEBUG = 0,
		LOG_LEVEL_INFO = 1,
		LOG_LEVEL_WARNING = 2,
		LOG_LEVEL_ERROR = 3,
	};

	// The values are the core's.
	enum ConnectionState {
		CONNECTION_STATE_DISCONNECTED = 0,
		CONNECTION_STATE_CONNECTING = 1,
		CONNECTION_STATE_CONNECTED = 2,
		CONNECTION_STATE_RECONNECTING = 3,
	};

	// The values are the core's; records store any 32-bit value a script sets.
	enum AuthStatus : int32_t {
		AUTH_STATUS_LOGGED_OUT = 0,
		AUTH_STATUS_LOADING = 1,
		AUTH_STATUS_WAITING_FOR_CODE = 2,
		AUTH_STATUS_LOGGED_IN = 3,
	};
	enum CrowdSurgeContributionType : int32_t {
		CROWD_SURGE_CONTRIBUTION_TYPE_BITS = 0,
		CROWD_SURGE_CONTRIBUTION_TYPE_SUBSCRIPTION = 1,
		CROWD_SURGE_CONTRIBUTION_TYPE_OTHER = 2,
	};
	enum CustomRewardRedemptionState : int32_t {
		CUSTOM_REWARD_REDEMPTION_STATE_UNKNOWN = 0,
		CUSTOM_REWARD_REDEMPTION_STATE_UNFULFILLED = 1,
		CUSTOM_REWARD_REDEMPTION_STATE_FULFILLED = 2,
		CUSTOM_REWARD_REDEMPTION_STATE_CANCELED = 3,
	};
	enum DropFulfillmentStatus : int32_t {
		DROP_FULFILLMENT_STATUS_UNKNOWN = 0,
		DROP_FULFILLMENT_STATUS_CLAIMED = 1,
		DROP_FULFILLMENT_STATUS_FULFILLED = 2,
	};
	enum EventStreamKind : int32_t {
		EVENT_STREAM_KIND_SUBSCRIPTION = 0,
		EVENT_STREAM_KIND_FOLLOWER = 1,
		EVENT_STREAM_KIND_CHEER = 2,
		EVENT_STREAM_KIND_CUSTOM_REWARD_REDEMPTION = 3,
		EVENT_STREAM_KIND_CROWD_SURGE = 4,
		EVENT_STREAM_KIND_CHANNEL_RAID = 5,
	};
	enum PredictionStatus : int32_t {
		PREDICTION_STATUS_ACTIVE = 0,
		PREDICTION_STATUS_LOCKED = 1,
		PREDICTION_STATUS_RESOLVED = 2,
		PREDICTION_STATUS_CANCELED = 3,
	};
	enum PollStatus : int32_t {
		POLL_STATUS_ACTIVE = 0,
		POLL_STATUS_COMPLETED = 1,
		POLL_STATUS_TERMINATED = 2,
		POLL_STATUS_ARCHIVED = 3,
		POLL_STATUS_MODERATED = 4,
		POLL_STATUS_INVALID = 5,
	};
	enum OAuthScope : int32_t {
		OAUTH_SCOPE_CHANNEL_MANAGE_POLLS = 0,
		OAUTH_SCOPE_CHANNEL_MANAGE_PREDICTIONS = 1,
		OAUTH_SCOPE_CHANNEL_MANAGE_BROADCAST = 2,
		OAUTH_SCOPE_CHANNEL_MANAGE_REDEMPTIONS = 3,
		OAUTH_SCOPE_CHANNEL_READ_CROWD_SURGE = 4,
		OAUTH_SCOPE_CLIPS_EDIT = 5,
		OAUTH_SCOPE_USER_READ_SUBSCRIPTIONS = 6,
		OAUTH_SCOPE_BITS_READ = 7,
	};

private:
	// Every instance alive, oldest first; the newest is the live one.
	static std::vector<Glimra *> instances;

	std::shared_ptr<GlimraGodot::GodotPAL> pal;
	std::shared_ptr<GlimraSDK::GlimraSDKApi> api;
	String client_id;
	bool client_id_overridden = false;
	bool missing_client_id_warned = false;
	bool use_relayo_proxy = false;
	bool has_shut_down = false;
	bool starting = false;
	std::vector<Ref<GlimraTask>> completed_tasks;
	// Asked about before every debug line; made once, as a name costs a lookup in the engine's table.
	const StringName log_message_signal = "log_message";
	// The state scripts were last told about; a change is announced once per frame.
	ConnectionState announced_connection_state = CONNECTION_STATE_DISCONNECTED;

	void announce_connection_state();

	// get_authentication_info shares one task for a quarter of a second.
	Ref<GlimraTask> auth_info_task;
	String auth_info_scopes;
	uint64_t auth_info_ticks_msec = 0;

	// check_user_subscription shares a running or successful check for 15 seconds.
	struct SubscriptionCheck {
		Ref<GlimraTask> task;
		uint64_t ticks_msec = 0;
	};
	std::map<String, SubscriptionCheck> subscription_checks;

	void _on_project_settings_changed();

	static void _bind_service_enums();
	static void _bind_service_methods();
	static void _bind_convenience_methods();
	static void _bind_factory_methods();

protected:
	static void _bind_methods();

public:
	static Glimra *get_live_instance();
	// The platform layer's log sink: each core log line becomes the live instance's log_message.
	static void emit_log_message(uint8_t p_level, const String &p_message);
	static bool has_log_message_listener();

	bool initialize();
	bool is_initialized() const;
	void shutdown();
	void set_client_id(const String &p_client_id);
	String get_client_id() const;
	bool get_use_relayo_proxy() const;
	String get_version() const;
	String get_plugin_version() const;
	ConnectionState get_connection_state() const;

	void queue_completed_task(const Ref<GlimraTask> &p_task);
	// The running core, started on demand; null after rejecting p_task with the reason.
	std::shared_ptr<GlimraSDK::GlimraSDKApi> acquire_api(const Ref<GlimraTask> &p_task);
	// The running core or null; never starts it.
	std::shared_ptr<GlimraSDK::GlimraSDKApi> get_running_api() const;

	// The core's operations, one task each.
	Ref<GlimraTask> get_auth_state();
	Ref<GlimraTask> log_out();
	Ref<GlimraTask> get_my_user_info();
	Ref<GlimraTask> get_user_info_by_id(const String &p_id);
	Ref<GlimraTask> get_user_info_by_login_name(const String &p_login);
	Ref<GlimraTask> get_my_stream_info();
	Ref<GlimraTask> query_streams(const Ref<GlimraStreamQuery> &p_stream_query);
	Ref<GlimraTask> create_clip(bool p_has_delay);
	Ref<GlimraTask> create_stream_marker(const String &p_description);
	Ref<GlimraTask> create_poll(const Ref<GlimraPollDefinition> &p_poll_definition);
	Ref<GlimraTask> wait_for_poll_update(const String &p_poll);
	Ref<GlimraTask> end_poll(const Ref<GlimraEndPollRequest> &p_end_poll_request);
	Ref<GlimraTask> unsubscribe_from_poll(const String &p_id);
	Ref<GlimraTask> create_prediction(const Ref<GlimraPredictionDefinition> &p_prediction_definition);
	Ref<GlimraTask> wait_for_prediction_update(const String &p_prediction);
	Ref<GlimraTask> end_prediction(const Ref<GlimraEndPredictionRequest> &p_end_prediction_request);
	Ref<GlimraTask> unsubscribe_from_prediction(const String &p_id);
	Ref<GlimraTask> modify_channel_information(const Ref<GlimraModifyChannelInfoRequest> &p_modify_channel_info_request);
	Ref<GlimraTask> get_bits_leaderboard(const Ref<GlimraBitsLeaderboardRequest> &p_bits_leaderboard_request);
	Ref<GlimraTask> fulfill_drop_entitlements(const PackedStringArray &p_entitlement_ids);
	Ref<GlimraTask> replace_custom_rewards(const TypedArray<GlimraCustomRewardDefinition> &p_rewards);
	Ref<GlimraTask> resolve_custom_reward(const Ref<GlimraCustomRewardResolveRequest> &p_custom_reward_resolve_request);
	Ref<GlimraTask> subscribe_to_event_stream(EventStreamKind p_kind);
	Ref<GlimraTask> wait_for_channel_subscribe_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc);
	Ref<GlimraTask> wait_for_channel_follow_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc);
	Ref<GlimraTask> wait_for_channel_cheer_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc);
	Ref<GlimraTask> wait_for_custom_reward_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc);
	Ref<GlimraTask> wait_for_crowd_surge_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc);
	Ref<GlimraTask> wait_for_channel_raid_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc);
	Ref<GlimraTask> close_event_stream(const Ref<GlimraEventStreamDesc> &p_event_stream_desc);
	Ref<GlimraTask> prepare_shutdown();

	// Scopes, cached calls and what games usually want from several operations.
	static String oauth_scope_to_string(OAuthScope p_scope);
	static String build_oauth_scopes(const Array &p_scopes);
	Ref<GlimraTask> get_authentication_info(const Array &p_scopes);
	Ref<GlimraTask> check_user_subscription(const String &p_broadcaster_id);
	Ref<GlimraTask> get_drop_entitlements(const String &p_game_id, DropFulfillmentStatus p_fulfillment_status);
	Ref<GlimraTask> get_stream_info_by_id(const String &p_channel_id);
	Ref<GlimraTask> fulfill_drop_entitlement_list(const TypedArray<GlimraDropEntitlement> &p_entitlements);
	Ref<GlimraTask> resolve_custom_reward_event(const Ref<GlimraCustomRewardEvent> &p_event, CustomRewardRedemptionState p_resolution);

	// Script objects that stay with the game: event streams, poll and prediction trackers.
	Ref<GlimraTask> subscribe_to_events(EventStreamKind p_kind);
	Ref<GlimraTask> subscribe_to_channel_subscribe_events();
	Ref<GlimraTask> subscribe_to_channel_follow_events();
	Ref<GlimraTask> subscribe_to_channel_cheer_events();
	Ref<GlimraTask> subscribe_to_custom_reward_events();
	Ref<GlimraTask> subscribe_to_crowd_surge_events();
	Ref<GlimraTask> subscribe_to_channel_raid_events();
	Ref<GlimraTask> new_poll(const Ref<GlimraPollDefinition> &p_definition);
	Ref<GlimraTask> new_prediction(const Ref<GlimraPredictionDefinition> &p_definition);

	void on_main_loop_startup();
	void on_main_loop_shutdown();
	void pump_frame();

	Glimra();
	~Glimra();
};

} // namespace godot

VARIANT_ENUM_CAST(Glimra::LogLevel);
VARIANT_ENUM_CAST(Glimra::ConnectionState);
VARIANT_ENUM_CAST(Glimra::AuthStatus);
VARIANT_ENUM_CAST(Glimra::CrowdSurgeContributionType);
VARIANT_ENUM_CAST(Glimra::CustomRewardRedemptionState);
VARIANT_ENUM_CAST(Glimra::DropFulfillmentStatus);
VARIANT_ENUM_CAST(Glimra::EventStreamKind);
VARIANT_ENUM_CAST(Glimra::PredictionStatus);
VARIANT_ENUM_CAST(Glimra::PollStatus);
VARIANT_ENUM_CAST(Glimra::OAuthScope);
