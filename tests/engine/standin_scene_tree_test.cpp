// The scene tree of the simulated engine: entering, readiness, timers and deferred freeing.
#include "engine_fixture.h"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/memory.hpp>
#include <standin/scripting.hpp>

namespace {

using godot::Node;
using godot::Variant;

// Global because the nodes write to it from engine callbacks and from their destructors, where
// they have no link to the fixture. SetUp empties it for each test.
std::vector<std::string> journal;

class JournalNode : public Node {
	GDCLASS(JournalNode, Node)

	std::string tag() const { return utf8(get_name()); }

protected:
	static void _bind_methods() {}
	// Logged apart from _ready so that the tests can pin the order of the two: "ready" comes
	// before "notified ready".
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_READY) {
			journal.push_back(tag() + " notified ready");
		}
	}

public:
	double processed = 0.0;

	void _enter_tree() override { journal.push_back(tag() + " entered"); }
	void _ready() override { journal.push_back(tag() + " ready"); }
	void _exit_tree() override { journal.push_back(tag() + " exited"); }
	void _process(double p_delta) override { processed += p_delta; }
	// The name can still be read here, since the Node base is destroyed after this body.
	~JournalNode() { journal.push_back(tag() + " freed"); }
};

class SceneTreeTest : public ::testing::Test {
protected:
	standin::SimulatedEngine engine;

	void SetUp() override {
		journal.clear();
		// The class must be known to ClassDB before memnew creates an instance of it.
		godot::ClassDB::register_class<JournalNode>();
	}

	// The node comes back outside the tree, so nothing is journalled until it enters one.
	JournalNode *make(const char *p_name) {
		JournalNode *node = memnew(JournalNode);
		node->set_name(p_name);
		return node;
	}
};

TEST_F(SceneTreeTest, AddedNodesEnterParentFirstAndGetReadyChildrenFirst) {
	JournalNode *dock = make("dock");
	// The label joins while dock is still outside the tree; both enter together when dock is added
	// to the root.
	dock->add_child(make("label"));
	engine.scene_root()->add_child(dock);
	EXPECT_EQ(journal, (std::vector<std::string>{ "dock entered", "label entered", "label ready", "label notified ready", "dock ready", "dock notified ready" }));
	EXPECT_TRUE(dock->is_node_ready());
}

TEST_F(SceneTreeTest, QueuedNodesAreFreedAtTheEndOfTheFrameChildrenLeavingFirst) {
	engine.start_main_loop();
	JournalNode *dock = make("dock");
	dock->add_child(make("label"));
	engine.scene_root()->add_child(dock);
	// Drops the lines from entering, leaving just what the freeing adds.
	journal.clear();

	// Only queues the node: it stays in the tree until the frame ends.
	dock->queue_free();
	EXPECT_TRUE(journal.empty());
	engine.frame();
	EXPECT_EQ(journal, (std::vector<std::string>{ "label exited", "dock exited", "label freed", "dock freed" }));
	EXPECT_EQ(engine.scene_root()->get_child_count(), 0);
}

TEST_F(SceneTreeTest, TimersAndProcessingFollowTheManualClock) {
	engine.start_main_loop();
	JournalNode *node = make("node");
	node->set_process(true);
	godot::Timer *timer = memnew(godot::Timer);
	timer->set_one_shot(true);
	timer->set_wait_time(0.6);
	int timeouts = 0;
	timer->connect("timeout", standin::function_callable([&timeouts](const std::vector<Variant> &) { timeouts++; }));
	// Refused outside the tree: the timer stays stopped and the one error checked at the end is
	// logged.
	timer->start();
	EXPECT_TRUE(timer->is_stopped()) << "not in the tree";
	node->add_child(timer);
	engine.scene_root()->add_child(node);
	timer->start();

	// After 0.5 s of the 0.6 s wait, 0.1 s is left. The next 0.2 s bring the clock to 0.7 s, so
	// the timer fires once, and the two deltas add up to 0.7 in processed.
	engine.advance_msec(500);
	engine.frame();
	EXPECT_EQ(timeouts, 0);
	EXPECT_NEAR(timer->get_time_left(), 0.1, 1e-9);
	engine.advance_msec(200);
	engine.frame();
	EXPECT_EQ(timeouts, 1);
	EXPECT_TRUE(timer->is_stopped());
	EXPECT_NEAR(node->processed, 0.7, 1e-9);
	EXPECT_EQ(engine.output_of(standin::OutputKind::ERROR),
			std::vector<std::string>{ "Unable to start the timer because it's not inside the scene tree. Either add it or set autostart to true." });
}

} // namespace
