"""The script API of the Glimra singleton: its enums, its methods in binding order, and its signals.

A method with `core` set is a service operation: its body hands the arguments, converted, to the
core operation of that name and resolves its task with the answer. The others are written by hand
in src/; the table only declares and binds them. Each event kind adds its wait and subscribe
methods (event_kinds.py).
"""

from dataclasses import dataclass
from typing import Optional

from api_types import ARRAY, BOOL, STRING, STRINGS, TASK, VOID, ArrayOf, RecordOf
from enums import (AUTH_STATUS, CONNECTION_STATE, CONTRIBUTION_TYPE, FULFILLMENT_STATUS, LOG_LEVEL, OAUTH_SCOPE,
                   POLL_STATUS, PREDICTION_STATUS, REDEMPTION_STATE)
from event_kinds import EVENT_KINDS, EVENT_STREAM_KIND


@dataclass(frozen=True)
class Arg:
    name: str
    type: object
    default: Optional[str] = None  # a C++ value for DEFVAL


@dataclass(frozen=True)
class Method:
    name: str
    args: tuple = ()
    returns: object = TASK
    result: Optional[str] = None  # the record a task resolves with, without the "Glimra" prefix
    scope: Optional[str] = None  # the OAuthScope value the service asks for
    core: Optional[str] = None  # the core operation a generated body calls
    wrap: Optional[str] = None  # the core record that carries the one argument to the core
    opens: Optional[str] = None  # the event kind whose stream a generated body opens
    const: bool = False
    static: bool = False


@dataclass(frozen=True)
class Signal:
    name: str
    args: tuple


def by_hand(name, *args, returns=TASK, **options):
    return Method(name, tuple(args), returns, **options)


def service(name, *args, **options):
    return Method(name, tuple(args), core=name, **options)


# In the order scripts see their constants.
ENUMS = [LOG_LEVEL, CONNECTION_STATE, AUTH_STATUS, CONTRIBUTION_TYPE, REDEMPTION_STATE, FULFILLMENT_STATUS,
         EVENT_STREAM_KIND, PREDICTION_STATUS, POLL_STATUS, OAUTH_SCOPE]

DESC = Arg("event_stream_desc", RecordOf("EventStreamDesc"))

LIBRARY = [
    by_hand("initialize", returns=BOOL),
    by_hand("is_initialized", returns=BOOL, const=True),
    by_hand("shutdown", returns=VOID),
    by_hand("set_client_id", Arg("client_id", STRING), returns=VOID),
    by_hand("get_client_id", returns=STRING, const=True),
    by_hand("get_use_relayo_proxy", returns=BOOL, const=True),
    by_hand("get_use_simulator", returns=BOOL, const=True),
    by_hand("get_version", returns=STRING, const=True),
    by_hand("get_plugin_version", returns=STRING, const=True),
    by_hand("get_connection_state", returns=CONNECTION_STATE, const=True),
]

SERVICE = [
    service("get_auth_state", result="AuthState"),
    service("log_out"),
    service("get_my_user_info", result="UserInfo"),
    service("get_user_info_by_id", Arg("id", STRING), result="UserInfo"),
    service("get_user_info_by_login_name", Arg("login", STRING), result="UserInfo"),
    service("get_my_stream_info", result="StreamInfo"),
    service("query_streams", Arg("stream_query", RecordOf("StreamQuery")), result="StreamQueryResult"),
    service("create_clip", Arg("has_delay", BOOL), result="ClipInfo", scope="CLIPS_EDIT"),
    service("create_stream_marker", Arg("description", STRING), result="StreamMarkerInfo",
            scope="CHANNEL_MANAGE_BROADCAST"),
    service("create_poll", Arg("poll_definition", RecordOf("PollDefinition")), result="PollInfo",
            scope="CHANNEL_MANAGE_POLLS"),
    service("wait_for_poll_update", Arg("poll", STRING), result="PollInfo"),
    service("end_poll", Arg("end_poll_request", RecordOf("EndPollRequest")), result="PollInfo",
            scope="CHANNEL_MANAGE_POLLS"),
    service("unsubscribe_from_poll", Arg("id", STRING)),
    service("create_prediction", Arg("prediction_definition", RecordOf("PredictionDefinition")),
            result="PredictionInfo", scope="CHANNEL_MANAGE_PREDICTIONS"),
    service("wait_for_prediction_update", Arg("prediction", STRING), result="PredictionInfo"),
    service("end_prediction", Arg("end_prediction_request", RecordOf("EndPredictionRequest")),
            result="PredictionInfo", scope="CHANNEL_MANAGE_PREDICTIONS"),
    service("unsubscribe_from_prediction", Arg("id", STRING)),
    service("modify_channel_information", Arg("modify_channel_info_request", RecordOf("ModifyChannelInfoRequest")),
            scope="CHANNEL_MANAGE_BROADCAST"),
    service("get_bits_leaderboard", Arg("bits_leaderboard_request", RecordOf("BitsLeaderboardRequest")),
            result="BitsLeaderboard", scope="BITS_READ"),
    service("fulfill_drop_entitlements", Arg("entitlement_ids", STRINGS)),
    service("replace_custom_rewards", Arg("rewards", ArrayOf("CustomRewardDefinition")), wrap="CustomRewardList",
            scope="CHANNEL_MANAGE_REDEMPTIONS"),
    service("resolve_custom_reward", Arg("custom_reward_resolve_request", RecordOf("CustomRewardResolveRequest")),
            scope="CHANNEL_MANAGE_REDEMPTIONS"),
    service("subscribe_to_event_stream", Arg("kind", EVENT_STREAM_KIND), result="EventStreamDesc",
            wrap="EventStreamRequest"),
    *(service(kind.wait, DESC, result=kind.record.name) for kind in EVENT_KINDS),
    service("close_event_stream", DESC),
    service("prepare_shutdown"),
]

CONVENIENCE = [
    by_hand("oauth_scope_to_string", Arg("scope", OAUTH_SCOPE), returns=STRING, static=True),
    by_hand("build_oauth_scopes", Arg("scopes", ARRAY), returns=STRING, static=True),
    by_hand("get_authentication_info", Arg("scopes", ARRAY), result="AuthenticationInfo"),
    by_hand("check_user_subscription", Arg("broadcaster_id", STRING), result="UserSubscriptionCheckResult",
            scope="USER_READ_SUBSCRIPTIONS"),
    by_hand("get_drop_entitlements", Arg("game_id", STRING, "String()"),
            Arg("fulfillment_status", FULFILLMENT_STATUS, "DROP_FULFILLMENT_STATUS_CLAIMED"),
            result="DropEntitlementList"),
    by_hand("get_stream_info_by_id", Arg("channel_id", STRING), result="StreamInfo"),
    by_hand("fulfill_drop_entitlement_list", Arg("entitlements", ArrayOf("DropEntitlement"))),
    by_hand("resolve_custom_reward_event", Arg("event", RecordOf("CustomRewardEvent")),
            Arg("resolution", REDEMPTION_STATE), scope="CHANNEL_MANAGE_REDEMPTIONS"),
]

# Script objects that stay with the game: event streams, poll and prediction trackers.
FACTORIES = [
    by_hand("subscribe_to_events", Arg("kind", EVENT_STREAM_KIND)),
    *(Method(kind.subscribe, scope=kind.scope, opens=kind.constant) for kind in EVENT_KINDS),
    by_hand("new_poll", Arg("definition", RecordOf("PollDefinition")), scope="CHANNEL_MANAGE_POLLS"),
    by_hand("new_prediction", Arg("definition", RecordOf("PredictionDefinition")),
            scope="CHANNEL_MANAGE_PREDICTIONS"),
]

METHODS = LIBRARY + SERVICE + CONVENIENCE + FACTORIES

SIGNALS = [
    Signal("log_message", (Arg("level", LOG_LEVEL), Arg("message", STRING))),
    Signal("connection_state_changed", (Arg("state", CONNECTION_STATE),)),
]
