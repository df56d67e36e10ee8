"""The record classes that scripts exchange with the library, in registration order.

Each record mirrors the core record of the same name without the "Glimra" prefix, field for
field. `to_core` / `from_core` say which conversions the engine layer needs: a record that
scripts pass in is converted to the core, one that the core hands out is converted from it.
"""

from dataclasses import dataclass
from typing import Optional


@dataclass(frozen=True)
class Enum:
    name: str  # on Glimra, and the core's enum of the same name
    hint: str  # the inspector's names and values


@dataclass(frozen=True)
class ArrayOf:
    record: str


@dataclass(frozen=True)
class RecordOf:
    record: str


STRING = "String"
INT = "int"
BOOL = "bool"
STRINGS = "PackedStringArray"

AUTH_STATUS = Enum("AuthStatus", "Logged Out:0,Loading:1,Waiting For Code:2,Logged In:3")
REDEMPTION_STATE = Enum("CustomRewardRedemptionState", "Unknown:0,Unfulfilled:1,Fulfilled:2,Canceled:3")
FULFILLMENT_STATUS = Enum("DropFulfillmentStatus", "Unknown:0,Claimed:1,Fulfilled:2")
PREDICTION_STATUS = Enum("PredictionStatus", "Active:0,Locked:1,Resolved:2,Canceled:3")
EVENT_STREAM_KIND = Enum("EventStreamKind", "Subscription:0,Follower:1,Cheer:2,Custom Reward Redemption:3,Crowd Surge:4,Channel Raid:5")
CONTRIBUTION_TYPE = Enum("CrowdSurgeContributionType", "Bits:0,Subscription:1,Other:2")
POLL_STATUS = Enum("PollStatus", "Active:0,Completed:1,Terminated:2,Archived:3,Moderated:4,Invalid:5")


@dataclass(frozen=True)
class Property:
    name: str
    type: object
    default: Optional[str] = None  # a C++ initialiser, where it is not the type's empty value


@dataclass(frozen=True)
class Record:
    name: str
    properties: list
    to_core: bool = False
    from_core: bool = False

    @property
    def class_name(self):
        return "Glimra" + self.name


def record(name, *properties, to_core=False, from_core=False):
    return Record(name, [Property(*p) for p in properties], to_core, from_core)


RECORDS = [
    record("AuthState",
           ("status", AUTH_STATUS), ("scopes", STRINGS),
           from_core=True),
    record("AuthenticationInfo",
           ("uri", STRING), ("user_code", STRING),
           from_core=True),
    record("BitsLeaderboardEntry",
           ("user_id", STRING), ("user_name", STRING), ("rank", INT), ("score", INT),
           from_core=True),
    record("BitsLeaderboard",
           ("data", ArrayOf("BitsLeaderboardEntry")), ("started_at", STRING), ("ended_at", STRING),
           from_core=True),
    record("BitsLeaderboardRequest",
           ("count", INT), ("period", STRING), ("started_at", STRING), ("user_id", STRING),
           to_core=True),
    record("ChannelCheerEvent",
           ("is_anonymous", BOOL), ("user_id", STRING), ("user_display_name", STRING), ("message", STRING),
           ("bits", INT),
           from_core=True),
    record("ChannelFollowEvent",
           ("user_id", STRING), ("user_display_name", STRING), ("followed_at", STRING),
           from_core=True),
    record("ChannelRaidEvent",
           ("from_broadcaster_id", STRING), ("from_broadcaster_name", STRING), ("to_broadcaster_id", STRING),
           ("to_broadcaster_name", STRING), ("viewers", INT),
           from_core=True),
    record("ChannelSubscribeEvent",
           ("user_id", STRING), ("user_login", STRING), ("user_display_name", STRING), ("tier", STRING),
           ("is_gift", BOOL), ("cumulative_months", INT), ("streak_months", INT), ("duration_months", INT),
           from_core=True),
    record("ClipInfo",
           ("id", STRING), ("url", STRING), ("embed_url", STRING), ("created_at", STRING),
           ("thumbnail_url", STRING), ("duration", INT),
           from_core=True),
    record("CustomRewardDefinition",
           ("title", STRING), ("cost", INT), ("prompt", STRING), ("is_enabled", BOOL, "true"),
           ("background_color", STRING), ("is_user_input_required", BOOL), ("is_max_per_stream_enabled", BOOL),
           ("max_per_stream", INT), ("is_max_per_user_per_stream_enabled", BOOL),
           ("max_per_user_per_stream", INT), ("is_global_cooldown_enabled", BOOL),
           ("global_cooldown_seconds", INT), ("should_redemptions_skip_request_queue", BOOL),
           to_core=True),
    record("CustomRewardEvent",
           ("redemption_id", STRING), ("broadcaster_id", STRING), ("redeemer_id", STRING),
           ("broadcaster_name", STRING), ("redeemer_name", STRING), ("user_input", STRING),
           ("status", REDEMPTION_STATE), ("custom_reward_id", STRING), ("custom_reward_title", STRING),
           ("custom_reward_cost", INT), ("custom_reward_prompt", STRING), ("redeemed_at", STRING),
           from_core=True),
    record("CustomRewardList",
           ("rewards", ArrayOf("CustomRewardDefinition"))),
    record("CustomRewardResolveRequest",
           ("redemption_id", STRING), ("custom_reward_id", STRING), ("broadcaster_id", STRING),
           ("resolution", REDEMPTION_STATE),
           to_core=True),
    record("DropEntitlement",
           ("id", STRING), ("benefit_id", STRING), ("timestamp", STRING), ("user_id", STRING), ("game_id", STRING),
           ("fulfillment_status", FULFILLMENT_STATUS), ("last_updated", STRING),
           from_core=True),
    record("DropEntitlementList",
           ("entitlements", ArrayOf("DropEntitlement")),
           from_core=True),
    record("DropEntitlementQuery",
           ("game_id", STRING), ("fulfillment_status", FULFILLMENT_STATUS),
           to_core=True),
    record("EndPollRequest",
           ("broadcaster_id", STRING), ("poll_id", STRING), ("show_results", BOOL),
           to_core=True),
    record("EndPredictionRequest",
           ("broadcaster_id", STRING), ("prediction_id", STRING), ("status", PREDICTION_STATUS),
           ("winning_outcome_id", STRING),
           to_core=True),
    record("EventStreamDesc",
           ("kind", EVENT_STREAM_KIND), ("token", INT),
           to_core=True, from_core=True),
    record("EventStreamRequest",
           ("kind", EVENT_STREAM_KIND)),
    record("FulfillDropEntitlementsRequest",
           ("entitlement_ids", STRINGS)),
    record("CrowdSurgeContribution",
           ("user_id", STRING), ("user_name", STRING), ("type", CONTRIBUTION_TYPE), ("total", INT),
           from_core=True),
    record("CrowdSurgeEvent",
           ("crowd_surge_id", STRING), ("broadcaster_id", STRING), ("broadcaster_name", STRING), ("level", INT),
           ("total_points", INT), ("progress", INT), ("goal", INT), ("started_at", STRING), ("expires_at", STRING),
           ("ended_at", STRING), ("cooldown_ends_at", STRING),
           ("top_contributions", ArrayOf("CrowdSurgeContribution")),
           ("last_contribution", RecordOf("CrowdSurgeContribution")),
           from_core=True),
    record("ModifyChannelInfoRequest",
           ("game_id", STRING), ("language", STRING), ("title", STRING), ("delay", INT, "-1"), ("tags", STRINGS),
           ("force_update_tags", BOOL),
           to_core=True),
    record("PollChoiceInfo",
           ("id", STRING), ("title", STRING), ("votes", INT), ("channel_points_votes", INT),
           from_core=True),
    record("PollDefinition",
           ("title", STRING), ("choices", STRINGS), ("duration", INT), ("bits_voting_enabled", BOOL),
           ("bits_per_vote", INT), ("channel_points_voting_enabled", BOOL), ("channel_points_per_vote", INT),
           to_core=True),
    record("PollInfo",
           ("id", STRING), ("broadcaster_id", STRING), ("title", STRING), ("choices", ArrayOf("PollChoiceInfo")),
           ("channel_points_voting_enabled", BOOL), ("channel_points_per_vote", INT), ("status", POLL_STATUS),
           ("started_at", STRING), ("ended_at", STRING),
           from_core=True),
    record("PredictionDefinition",
           ("title", STRING), ("outcomes", STRINGS), ("duration", INT),
           to_core=True),
    record("PredictionOutcome",
           ("id", STRING), ("title", STRING), ("users", INT), ("channel_points", INT), ("color", STRING),
           from_core=True),
    record("PredictionInfo",
           ("id", STRING), ("broadcaster_id", STRING), ("title", STRING), ("winning_outcome_id", STRING),
           ("outcomes", ArrayOf("PredictionOutcome")), ("status", PREDICTION_STATUS), ("created_at", STRING),
           ("ended_at", STRING), ("locked_at", STRING),
           from_core=True),
    record("StreamInfo",
           ("id", STRING), ("user_id", STRING), ("user_login", STRING), ("user_name", STRING), ("game_id", STRING),
           ("game_name", STRING), ("type", STRING), ("title", STRING), ("viewer_count", INT), ("started_at", STRING),
           ("language", STRING), ("thumbnail_url", STRING), ("tags", STRINGS), ("is_mature", BOOL),
           from_core=True),
    record("StreamMarkerInfo",
           ("id", STRING), ("created_at", STRING), ("description", STRING), ("position_seconds", INT),
           from_core=True),
    record("StreamQuery",
           ("after", STRING), ("first", INT), ("game_ids", STRINGS), ("languages", STRINGS), ("user_ids", STRINGS),
           ("user_logins", STRINGS),
           to_core=True),
    record("StreamQueryResult",
           ("streams", ArrayOf("StreamInfo")), ("pagination_cursor", STRING),
           from_core=True),
    record("UserInfo",
           ("channel_id", STRING), ("login_name", STRING), ("display_name", STRING), ("user_type", STRING),
           ("broadcaster_type", STRING), ("description", STRING), ("profile_image_url", STRING),
           ("offline_image_url", STRING), ("view_count", INT), ("created_at", STRING), ("email", STRING),
           from_core=True),
    record("UserSubscriptionCheckResult",
           ("tier", STRING), ("gifter_login", STRING), ("gifter_name", STRING), ("is_gift", BOOL),
           ("is_subscribed", BOOL),
           from_core=True),
]
