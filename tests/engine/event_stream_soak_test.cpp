#include "live_channel.h"
#include "sample_events.h"

#include <numeric>
#include <string>
#include <vector>

namespace {

using godot::GlimraTask;
using godot::Ref;
using godot::Variant;
using GlimraTest::call_on;
using GlimraTest::field;
using GlimraTest::follow_event;
using GlimraTest::text;

using EventStreamSoak = GlimraTest::LiveChannel;

constexpr int event_count = 1000;
constexpr int events_per_frame = 25;
constexpr int events_per_round = 125;

// One game reads follows every frame while the connection to Relayo moves (switchovers with
// copies on both sockets) or breaks (a new session registers again), and a second follower
// stream is opened, read now and then, and closed, over and over.
TEST_F(EventStreamSoak, AThousandFollowsArriveOnceEachOverReconnectsAndSwitchovers) {
	ASSERT_TRUE(game.booted);
	const Variant reader = game.await(game.start("subscribe_to_channel_follow_events"));
	ASSERT_TRUE(registered("channel.follow"));
	service.relayo.duplicate_on_all_connections = true;

	std::vector<int> received;
	Ref<GlimraTask> opening;
	Variant churned;
	int frames = 0;
	int churned_streams = 0;
	const auto frame = [&] {
		game.frame();
		frames++;
		for (Variant event = call_on(reader, "try_get_next_event"); event.get_type() != Variant::NIL;
				event = call_on(reader, "try_get_next_event")) {
			received.push_back(std::stoi(text(field(event, "user_id"))));
		}
		if (churned.get_type() == Variant::NIL && opening.is_null()) {
			opening = game.call("subscribe_to_channel_follow_events");
		} else if (opening.is_valid() && opening->is_completed()) {
			churned = opening->get_result();
			opening.unref();
		} else if (churned.get_type() != Variant::NIL && frames % 3 == 0) {
			call_on(churned, "try_get_next_event");
			call_on(churned, "close");
			churned = Variant();
			churned_streams++;
		}
	};

	int sent = 0;
	for (int round = 0; sent < event_count; round++) {
		while (sent < (round + 1) * events_per_round) {
			for (int i = 0; i < events_per_frame; i++, sent++) {
				service.relayo.notify("channel.follow", follow_event(std::to_string(sent)), { { "broadcaster_user_id", "1001" } });
			}
			frame();
		}
		const std::string session = service.relayo.newest_session_id();

		if (round % 2 == 0) {
			service.relayo.request_reconnect(session);
		} else {
			// The service goes away: the session ends with every socket of it, a draining one included.
			for (int connection = 1; connection <= service.relayo.newest_connection(); connection++) {
				if (service.relayo.connection_open(connection)) {
					service.relayo.close_connection(connection);
				}
			}
			// Notifications reach a new session only once it has registered again.
			for (int waited = 0; waited < 100 && (service.relayo.newest_session_id() == session || !registered("channel.follow", 1, 0)); waited++) {
				frame();
			}
			ASSERT_NE(service.relayo.newest_session_id(), session);
		}
	}
	for (int waited = 0; waited < 100 && received.size() < size_t(event_count); waited++) {
		frame();
	}

	std::vector<int> expected(event_count);
	std::iota(expected.begin(), expected.end(), 0);
	EXPECT_EQ(received, expected);

	EXPECT_GE(service.relayo.accepted_connections(), 8u);
	EXPECT_GE(churned_streams, 20);
	EXPECT_EQ(logged("[RL] Unsubscribing from channel.follow (rc=1)"), size_t(churned_streams));
	for (const std::string &request : service.relayo.registration_log) {
		EXPECT_EQ(request.rfind("DELETE", 0), std::string::npos) << request;
	}
	EXPECT_EQ(call_on(reader, "is_closed"), Variant(false));
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

} // namespace
