"""The kinds of live channel events, in the order of Glimra.EventStreamKind's values, with the records
of their events, and every notification the library registers for with the service.

Each kind has a stream of records of one class, read with its wait method on Glimra and the core
and opened with its subscribe method. Kinds are only ever appended.
"""

from dataclasses import dataclass
from typing import Optional

from api_types import BOOL, INT, STRING, ArrayOf, Enum, Property, Record, RecordOf, record
from enums import CONTRIBUTION_TYPE, REDEMPTION_STATE


@dataclass(frozen=True)
class Notification:
    name: str  # the core's SubscriptionType value
    type: str  # the notification type on the wire
    version: str
    condition: str = "broadcaster_user_id"  # the condition field that carries the logged-in user's id
    decoder: Optional[str] = None  # the core function that reads its event into the kind's record
    registered: bool = True  # false: decoded when it comes, but no stream asks for it


@dataclass(frozen=True)
class EventKind:
    constant: str  # the EventStreamKind value, after EVENT_STREAM_KIND_
    record: Record  # what scripts and the core receive, a class of its own on the script side
    wait: str  # the method on Glimra and the core that resolves with the next event
    subscribe: str  # the method on Glimra that opens a GlimraEventStream of the kind
    notifications: tuple
    summary: str  # the constant's description in the class reference
    stream_of: str  # what the subscribe method opens a stream of, in its description
    scope: Optional[str] = None  # the OAuthScope value the service asks for

    @property
    def core_value(self):
        return "".join(word.title() for word in self.constant.split("_"))


def notify(name, type_, version, decoder, condition="broadcaster_user_id", registered=True):
    return Notification(name, type_, version, condition, decoder, registered)


def event(name, *properties, note=None):
    return record(name, *properties, from_core=True, note=note)


EVENT_KINDS = [
    EventKind("SUBSCRIPTION",
              event("ChannelSubscribeEvent",
                    ("user_id", STRING), ("user_login", STRING), ("user_display_name", STRING), ("tier", STRING),
                    ("is_gift", BOOL), Property("cumulative_months", INT, core_type="int32_t"),
                    Property("streak_months", INT, core_type="int32_t",
                             note="-1 when the subscriber keeps the streak private."),
                    Property("duration_months", INT, core_type="int32_t"),
                    note="Covers new subscriptions and resubscription messages; the fields of the other form keep "
                         "their defaults."),
              "wait_for_channel_subscribe_event", "subscribe_to_channel_subscribe_events",
              (notify("ChannelSubscribe", "channel.subscribe", "1", "decode_channel_subscribe"),
               notify("ChannelSubscriptionMessage", "channel.subscription.message", "1", "decode_subscription_message",
                      registered=False)),
              summary="New subscribers (not resubscribes).", stream_of="new subscriptions"),
    EventKind("FOLLOWER",
              event("ChannelFollowEvent", ("user_id", STRING), ("user_display_name", STRING), ("followed_at", STRING)),
              "wait_for_channel_follow_event", "subscribe_to_channel_follow_events",
              (notify("ChannelFollow", "channel.follow", "2", "decode_channel_follow"),),
              summary="New followers.", stream_of="follows"),
    EventKind("CHEER",
              event("ChannelCheerEvent",
                    ("is_anonymous", BOOL), Property("user_id", STRING, note="Both empty for an anonymous cheer."),
                    ("user_display_name", STRING), ("message", STRING), ("bits", INT)),
              "wait_for_channel_cheer_event", "subscribe_to_channel_cheer_events",
              (notify("ChannelCheer", "channel.cheer", "1", "decode_channel_cheer"),),
              summary="Cheers.", stream_of="cheers"),
    EventKind("CUSTOM_REWARD_REDEMPTION",
              event("CustomRewardEvent",
                    ("redemption_id", STRING), ("broadcaster_id", STRING), ("redeemer_id", STRING),
                    ("broadcaster_name", STRING), ("redeemer_name", STRING),
                    Property("user_input", STRING, note="The notification's text is not taken over; always empty."),
                    ("status", REDEMPTION_STATE), ("custom_reward_id", STRING), ("custom_reward_title", STRING),
                    ("custom_reward_cost", INT), ("custom_reward_prompt", STRING), ("redeemed_at", STRING)),
              "wait_for_custom_reward_event", "subscribe_to_custom_reward_events",
              (notify("RedemptionAdd", "channel.channel_points_custom_reward_redemption.add", "1",
                      "decode_custom_reward"),
               notify("RedemptionUpdate", "channel.channel_points_custom_reward_redemption.update", "1",
                      "decode_custom_reward")),
              summary="Redemptions of custom Channel Points rewards, and changes to them.",
              stream_of="custom reward redemptions and their updates"),
    EventKind("CROWD_SURGE",
              event("CrowdSurgeEvent",
                    ("crowd_surge_id", STRING), ("broadcaster_id", STRING), ("broadcaster_name", STRING),
                    Property("level", INT, core_type="int32_t"), ("total_points", INT), ("progress", INT),
                    ("goal", INT), ("started_at", STRING), ("expires_at", STRING), ("ended_at", STRING),
                    ("cooldown_ends_at", STRING), ("top_contributions", ArrayOf("CrowdSurgeContribution")),
                    Property("last_contribution", RecordOf("CrowdSurgeContribution"),
                             note="Default when the service names none."),
                    note="One record for progress and end: progress and goal are -1 once the surge has ended, and "
                         "each form leaves the other's time stamps empty."),
              "wait_for_crowd_surge_event", "subscribe_to_crowd_surge_events",
              (notify("CrowdSurgeProgress", "channel.crowd_surge.progress", "2", "decode_crowd_surge_progress"),
               notify("CrowdSurgeEnd", "channel.crowd_surge.end", "2", "decode_crowd_surge_end")),
              summary="Crowd Surge progress.", stream_of="Crowd Surge progress", scope="CHANNEL_READ_CROWD_SURGE"),
    EventKind("CHANNEL_RAID",
              event("ChannelRaidEvent",
                    ("from_broadcaster_id", STRING), ("from_broadcaster_name", STRING), ("to_broadcaster_id", STRING),
                    ("to_broadcaster_name", STRING), ("viewers", INT),
                    note="Raids into the channel and out of it share this record."),
              "wait_for_channel_raid_event", "subscribe_to_channel_raid_events",
              (notify("ChannelRaidTo", "channel.raid", "1", "decode_channel_raid", "to_broadcaster_user_id"),
               notify("ChannelRaidFrom", "channel.raid", "1", "decode_channel_raid", "from_broadcaster_user_id")),
              summary="Raids into and out of the channel.", stream_of="raids into and out of the channel"),
]

# Records that events hold; each is registered before the events that hold it.
HELD_RECORDS = [
    event("CrowdSurgeContribution", ("user_id", STRING), ("user_name", STRING), ("type", CONTRIBUTION_TYPE),
          ("total", INT)),
]

EVENT_RECORDS = HELD_RECORDS + [kind.record for kind in EVENT_KINDS]

EVENT_STREAM_KIND = Enum("EventStreamKind", "EVENT_STREAM_KIND", tuple(kind.constant for kind in EVENT_KINDS))

# In the core's interface the waits of the first kinds stand before close_event_stream; the wait of
# every later kind is appended after its last method, so that no virtual slot moves.
KINDS_BEFORE_CLOSE = 6

# The notifications that feed no event stream: poll and prediction updates and the own channel's caches.
OTHER_NOTIFICATIONS = [
    Notification("ChannelUpdate", "channel.update", "2"),
    Notification("PollEnd", "channel.poll.end", "1"),
    Notification("PollProgress", "channel.poll.progress", "1"),
    Notification("PredictionEnd", "channel.prediction.end", "1"),
    Notification("PredictionLock", "channel.prediction.lock", "1"),
    Notification("PredictionProgress", "channel.prediction.progress", "1"),
    Notification("StreamOffline", "stream.offline", "1"),
    Notification("StreamOnline", "stream.online", "1"),
    Notification("UserUpdate", "user.update", "1", "user_id"),
]

NOTIFICATIONS = [notification for kind in EVENT_KINDS for notification in kind.notifications] + OTHER_NOTIFICATIONS
