/*
 * Declares the channel operations, each of which reports through a resolve or reject callback. The
 * object holds references to shared services and no data of its own, so what a call needs later
 * travels in its callbacks.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/lifeline.h"
#include "api/logged_in_pipeline.h"
#include "rest/own_channel.h"

namespace GlimraSDK {

// Operations on a channel: subscription checks, clips, stream markers, channel information and
// the bits leaderboard. They keep no state between calls.
class ChannelOperations {
public:
    ChannelOperations(Lifeline &life, PAL::PlatformAbstractionLayer &platform, LoggedInPipeline &pipeline,
            OwnChannel &own_channel) :
            life_(life),
            platform_(platform),
            pipeline_(pipeline),
            own_channel_(own_channel) {}

    void check_user_subscription(std::u16string_view broadcaster_id, Resolve<UserSubscriptionCheckResult> resolve,
            Reject reject);
    void create_clip(bool has_delay, Resolve<ClipInfo> resolve, Reject reject);
    void create_stream_marker(std::u16string_view description, Resolve<StreamMarkerInfo> resolve, Reject reject);
    void modify_channel_information(const ModifyChannelInfoRequest &request, Resolve<VoidResult> resolve,
            Reject reject);
    void get_bits_leaderboard(const BitsLeaderboardRequest &request, Resolve<BitsLeaderboard> resolve, Reject reject);

private:
    // Second half of create_clip: looks the new clip up by id and calls itself with attempt + 1
    // until the clip can be read or the attempts run out. Start it with attempt 0.
    void fetch_clip(std::u16string clip_id, int32_t attempt, Resolve<ClipInfo> resolve, Reject reject);

    // These four are borrowed, not owned, and pending callbacks reach them through this object, so
    // they have to outlive it.
    Lifeline &life_;
    PAL::PlatformAbstractionLayer &platform_;
    LoggedInPipeline &pipeline_;
    OwnChannel &own_channel_;
};

} // namespace GlimraSDK
