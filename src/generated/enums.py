"""The enums on Glimra but EventStreamKind, which event_kinds.py numbers with the kinds.

Each but OAuthScope has the values of the core's enum of the same name, in the same order.
"""

from api_types import Enum

LOG_LEVEL = Enum("LogLevel", "LOG_LEVEL", ("DEBUG", "INFO", "WARNING", "ERROR"), sized=False)
CONNECTION_STATE = Enum("ConnectionState", "CONNECTION_STATE",
                        ("DISCONNECTED", "CONNECTING", "CONNECTED", "RECONNECTING"), sized=False)
AUTH_STATUS = Enum("AuthStatus", "AUTH_STATUS", ("LOGGED_OUT", "LOADING", "WAITING_FOR_CODE", "LOGGED_IN"))
CONTRIBUTION_TYPE = Enum("CrowdSurgeContributionType", "CROWD_SURGE_CONTRIBUTION_TYPE",
                         ("BITS", "SUBSCRIPTION", "OTHER"))
REDEMPTION_STATE = Enum("CustomRewardRedemptionState", "CUSTOM_REWARD_REDEMPTION_STATE",
                        ("UNKNOWN", "UNFULFILLED", "FULFILLED", "CANCELED"))
FULFILLMENT_STATUS = Enum("DropFulfillmentStatus", "DROP_FULFILLMENT_STATUS", ("UNKNOWN", "CLAIMED", "FULFILLED"))
PREDICTION_STATUS = Enum("PredictionStatus", "PREDICTION_STATUS", ("ACTIVE", "LOCKED", "RESOLVED", "CANCELED"))
POLL_STATUS = Enum("PollStatus", "POLL_STATUS",
                   ("ACTIVE", "COMPLETED", "TERMINATED", "ARCHIVED", "MODERATED", "INVALID"))
OAUTH_SCOPE = Enum("OAuthScope", "OAUTH_SCOPE",
                   ("CHANNEL_MANAGE_POLLS", "CHANNEL_MANAGE_PREDICTIONS", "CHANNEL_MANAGE_BROADCAST",
                    "CHANNEL_MANAGE_REDEMPTIONS", "CHANNEL_READ_CROWD_SURGE", "CLIPS_EDIT",
                    "USER_READ_SUBSCRIPTIONS", "BITS_READ"), in_core=False)


# OAuthScope's own order: a scope's number is its index in this list.
SCOPE_TEXTS = ("channel:manage:polls", "channel:manage:predictions", "channel:manage:broadcast",
               "channel:manage:redemptions", "channel:read:crowd_surge", "clips:edit", "user:read:subscriptions",
               "bits:read")
