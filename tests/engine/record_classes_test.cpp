/*
 * Checks the record classes from two sides. The first tests read the class registry and create
 * records by name, as a script would, to pin property information, method order, defaults and
 * to_dictionary(). The last two go through the GlimraGodot conversions, to_script() and to_core(),
 * and check what survives the trip between script records and the core's structs. Loops over the
 * registry pick out records by their direct parent, Resource, so a newly registered record class
 * is covered without a change here.
 */
#include "engine_fixture.h"

#include "generated/glimra_records.gen.h"

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <standin/class_records.hpp>
#include <standin/scripting.hpp>

#include <string>
#include <vector>

namespace {

using godot::Array;
using godot::Dictionary;
using godot::Glimra;
using godot::Object;
using godot::PackedStringArray;
using godot::Ref;
using godot::String;
using godot::Variant;

// What scripts see: a new record made by name, read and written by property name.
Variant make(const char *p_class) {
	// EXPECT is used because ASSERT cannot appear in a function that returns a value. After a
	// failure the caller still receives the null Variant.
	Variant record = standin::instantiate(p_class);
	EXPECT_NE(record.operator Object *(), nullptr) << p_class;
	return record;
}

// Every type not named here falls through to an empty PackedStringArray. Callers must deal with
// ARRAY and OBJECT properties first, since their empty values are a typed array and null.
Variant empty_value(Variant::Type p_type) {
	switch (p_type) {
		case Variant::STRING:
			return String();
		case Variant::INT:
			return int64_t(0);
		case Variant::BOOL:
			return false;
		default:
			return PackedStringArray();
	}
}

Variant dictionary_of(const Variant &p_record) {
	return standin::call_by_name(p_record, "to_dictionary");
}

class RecordClasses : public ::testing::Test {
protected:
	BootedEngine game;

	// The engine boots while the fixture is constructed. The check sits in SetUp() because a fatal
	// failure here skips the test body, and ASSERT cannot be used in a constructor.
	void SetUp() override { ASSERT_TRUE(game.booted); }
};

struct ExpectedProperty {
	const char *owner;
	const char *name;
	Variant::Type type;
	uint32_t hint;
	const char *hint_string;
	const char *class_name;
	uint32_t usage;
};

TEST_F(RecordClasses, PropertiesCarryTheInformationTheInspectorNeeds) {
	// The rows cover each shape of property. An enum names itself in class_name and lists its
	// entries in the hint string, a typed array gives its element class in the hint string only,
	// and a nested record gives its class in both. Hint and usage are compared as raw numbers, so
	// a change in either shows up here.
	const ExpectedProperty cases[] = {
		{ "GlimraUserInfo", "channel_id", Variant::STRING, 0, "", "", 6 },
		{ "GlimraUserInfo", "view_count", Variant::INT, 0, "", "", 6 },
		{ "GlimraUserSubscriptionCheckResult", "is_subscribed", Variant::BOOL, 0, "", "", 6 },
		{ "GlimraStreamInfo", "tags", Variant::PACKED_STRING_ARRAY, 0, "", "", 6 },
		{ "GlimraAuthState", "status", Variant::INT, 2, "Logged Out:0,Loading:1,Waiting For Code:2,Logged In:3", "Glimra.AuthStatus", 65542 },
		{ "GlimraEventStreamDesc", "kind", Variant::INT, 2, "Subscription:0,Follower:1,Cheer:2,Custom Reward Redemption:3,Crowd Surge:4,Channel Raid:5", "Glimra.EventStreamKind", 65542 },
		{ "GlimraPollInfo", "status", Variant::INT, 2, "Active:0,Completed:1,Terminated:2,Archived:3,Moderated:4,Invalid:5", "Glimra.PollStatus", 65542 },
		{ "GlimraCrowdSurgeContribution", "type", Variant::INT, 2, "Bits:0,Subscription:1,Other:2", "Glimra.CrowdSurgeContributionType", 65542 },
		{ "GlimraBitsLeaderboard", "data", Variant::ARRAY, 31, "GlimraBitsLeaderboardEntry", "", 6 },
		{ "GlimraPredictionInfo", "outcomes", Variant::ARRAY, 31, "GlimraPredictionOutcome", "", 6 },
		{ "GlimraCrowdSurgeEvent", "last_contribution", Variant::OBJECT, 17, "GlimraCrowdSurgeContribution", "GlimraCrowdSurgeContribution", 6 },
	};
	for (const ExpectedProperty &expected : cases) {
		SCOPED_TRACE(std::string(expected.owner) + "." + expected.name);
		const standin::ClassRecord *record = standin::find_class(expected.owner);
		ASSERT_NE(record, nullptr);
		const standin::PropertyRecord *property = record->find_property(expected.name);
		ASSERT_NE(property, nullptr);
		EXPECT_EQ(property->info.type, expected.type);
		EXPECT_EQ(property->info.hint, expected.hint);
		EXPECT_EQ(utf8(property->info.hint_string), expected.hint_string);
		EXPECT_EQ(utf8(property->info.class_name), expected.class_name);
		EXPECT_EQ(property->info.usage, expected.usage);
		// Accessor names are derived from the property name: view_count must have get_view_count
		// and set_view_count.
		EXPECT_EQ(utf8(property->getter), std::string("get_") + expected.name);
		EXPECT_EQ(utf8(property->setter), std::string("set_") + expected.name);
	}
}

TEST_F(RecordClasses, EachPropertyHasAGetterAndASetterTakingValueAndToDictionaryComesLast) {
	const standin::ClassRecord *desc = standin::find_class("GlimraEventStreamDesc");
	ASSERT_NE(desc, nullptr);
	std::vector<std::string> methods;
	for (const godot::MethodBind *method : desc->methods) {
		methods.push_back(utf8(method->get_name()));
	}
	// Pins the exact binding order for one class; the loop below checks only the count and the
	// last method for the others.
	EXPECT_EQ(methods, (std::vector<std::string>{ "get_kind", "set_kind", "get_token", "set_token", "to_dictionary" }));

	for (const standin::ClassRecord *record : standin::registered_classes()) {
		if (utf8(record->parent) != "Resource") {
			continue;
		}
		SCOPED_TRACE(utf8(record->name));
		// Two accessors per property plus to_dictionary(): GlimraEventStreamDesc has 2 properties,
		// so 2 * 2 + 1 = 5 methods. It has to be an ASSERT, because it also guarantees that back()
		// below is not called on an empty list.
		ASSERT_EQ(record->methods.size(), record->properties.size() * 2 + 1);
		EXPECT_EQ(utf8(record->methods.back()->get_name()), "to_dictionary");
		EXPECT_TRUE(record->methods.back()->is_const());
		for (const standin::PropertyRecord &property : record->properties) {
			const godot::MethodBind *setter = record->find_method(property.setter);
			ASSERT_NE(setter, nullptr);
			EXPECT_EQ(setter->get_argument_names(), std::vector<godot::StringName>{ "value" });
			EXPECT_EQ(setter->get_argument_info(0).type, property.info.type);
			EXPECT_TRUE(record->find_method(property.getter)->is_const());
		}
	}
}

TEST_F(RecordClasses, NewRecordsAreEmptyButForAnEnabledRewardAndAnUnchangedDelay) {
	for (const standin::ClassRecord *record : standin::registered_classes()) {
		if (utf8(record->parent) != "Resource") {
			continue;
		}
		const Variant instance = make(utf8(record->name).c_str());
		// The Variant above must stay alive while this plain pointer is used, as it holds the
		// reference to the record.
		const Object *object = instance;
		ASSERT_NE(object, nullptr);
		for (const standin::PropertyRecord &property : record->properties) {
			const std::string name = utf8(record->name) + "." + utf8(property.info.name);
			SCOPED_TRACE(name);
			const Variant value = object->get(property.info.name);
			// The two exceptions come first, since the general branches below would expect false
			// and 0 for them.
			if (name == "GlimraCustomRewardDefinition.is_enabled") {
				EXPECT_EQ(value, Variant(true));
			} else if (name == "GlimraModifyChannelInfoRequest.delay") {
				EXPECT_EQ(value, Variant(int64_t(-1)));
			} else if (property.info.type == Variant::ARRAY) {
				const Array array = value;
				EXPECT_TRUE(array.is_empty());
				// Even an empty array must know its element class, and that class must agree with
				// the one in the property's hint string.
				EXPECT_EQ(array.get_typed_class_name(), godot::StringName(property.info.hint_string));
			} else if (property.info.type == Variant::OBJECT) {
				EXPECT_EQ(value.operator Object *(), nullptr);
			} else {
				EXPECT_EQ(value, empty_value(property.info.type));
			}
		}
	}
}

TEST_F(RecordClasses, ToDictionaryNestsRecordsAndKeepsNullEntries) {
	Variant poll = make("GlimraPollInfo");
	static_cast<Object *>(poll)->set("title", "Next map?");
	static_cast<Object *>(poll)->set("status", Glimra::POLL_STATUS_COMPLETED);
	Variant choice = make("GlimraPollChoiceInfo");
	static_cast<Object *>(choice)->set("title", "Dust");
	static_cast<Object *>(choice)->set("votes", 7);
	Array choices;
	choices.push_back(choice);
	// A nil entry among the choices must neither be dropped nor turned into an empty record; the
	// size check below expects 2 entries.
	choices.push_back(Variant());
	static_cast<Object *>(poll)->set("choices", choices);

	const Dictionary dictionary = dictionary_of(poll);
	// Counts every property of the poll, including those never set, so ended_at is present as an
	// empty string.
	EXPECT_EQ(dictionary.size(), 9);
	EXPECT_EQ(String(dictionary["title"]), "Next map?");
	EXPECT_EQ(dictionary["status"], Variant(int64_t(1)));
	EXPECT_EQ(String(dictionary["ended_at"]), "");
	const Array listed = dictionary["choices"];
	ASSERT_EQ(listed.size(), 2);
	// The property is a typed array of records, but its copy holds a Dictionary and a nil, so it
	// must be untyped.
	EXPECT_FALSE(listed.is_typed());
	const Dictionary first = listed[0];
	EXPECT_EQ(String(first["title"]), "Dust");
	EXPECT_EQ(first["votes"], Variant(int64_t(7)));
	EXPECT_EQ(listed[1], Variant());

	const Dictionary desc = dictionary_of(make("GlimraEventStreamDesc"));
	EXPECT_EQ(desc.size(), 2);
	EXPECT_EQ(desc["kind"], Variant(int64_t(0)));
	EXPECT_EQ(desc["token"], Variant(int64_t(0)));

	const Dictionary surge = dictionary_of(make("GlimraCrowdSurgeEvent"));
	// A nested record that was never set stays nil in the dictionary, while an unset array becomes
	// an empty one.
	EXPECT_EQ(surge["last_contribution"], Variant());
	EXPECT_EQ(Array(surge["top_contributions"]).size(), 0);
}

TEST_F(RecordClasses, FromTheCoreEveryFieldArrivesAndNestedRecordsAreNeverNull) {
	GlimraSDK::CrowdSurgeEvent surge;
	surge.crowd_surge_id = u"surge-1";
	surge.level = -1;
	// 1 << 40 does not fit in 32 bits, so a narrowing conversion on the way would lose it. The
	// level of -1 does the same for the sign.
	surge.goal = int64_t(1) << 40;
	surge.top_contributions.push_back({ u"7", u"Seven", GlimraSDK::CrowdSurgeContributionType::Subscription, 12 });
	// 200 is no named contribution type. It must arrive as 200, neither clamped nor replaced, and
	// not as -56, which the same byte would give if read as signed.
	surge.top_contributions.push_back({ u"8", u"Eight", GlimraSDK::CrowdSurgeContributionType(200), 3 });
	const Ref<godot::GlimraCrowdSurgeEvent> converted = GlimraGodot::to_script(surge);

	EXPECT_EQ(utf8(converted->get("crowd_surge_id")), "surge-1");
	EXPECT_EQ(converted->get("level"), Variant(int64_t(-1)));
	EXPECT_EQ(converted->get("goal"), Variant(int64_t(1) << 40));
	const Array top = converted->get("top_contributions");
	ASSERT_EQ(top.size(), 2);
	EXPECT_EQ(top.get_typed_class_name(), godot::StringName("GlimraCrowdSurgeContribution"));
	EXPECT_EQ(utf8(static_cast<Object *>(top[0])->get("user_name")), "Seven");
	EXPECT_EQ(static_cast<Object *>(top[0])->get("type"), Variant(int64_t(Glimra::CROWD_SURGE_CONTRIBUTION_TYPE_SUBSCRIPTION)));
	EXPECT_EQ(static_cast<Object *>(top[1])->get("type"), Variant(int64_t(200)));
	// last_contribution was not set on the core side, yet it arrives as an empty record. This
	// differs from a record made by a script, where the same property starts as null.
	const Object *last = converted->get("last_contribution");
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(utf8(last->get("user_id")), "");

	GlimraSDK::StreamInfo stream;
	stream.tags = { u"English", u"Speedrun" };
	// The last character lies outside the 16-bit range and takes two units in the core's UTF-16
	// string, so it checks that surrogate pairs are joined again.
	stream.title = u"Grüße \U0001F3AE";
	const Ref<godot::GlimraStreamInfo> info = GlimraGodot::to_script(stream);
	EXPECT_EQ(info->get_title(), String::utf8("Grüße \U0001F3AE"));
	ASSERT_EQ(info->get_tags().size(), 2);
	EXPECT_EQ(info->get_tags()[1], "Speedrun");
}

TEST_F(RecordClasses, ToTheCoreNullIsTheDefaultAndNumbersKeepTheirLowBits) {
	// A null reference converts to a default-constructed core struct, recognisable here by the
	// delay of -1.
	EXPECT_EQ(GlimraGodot::to_core(Ref<godot::GlimraModifyChannelInfoRequest>()).delay, -1);
	EXPECT_TRUE(GlimraGodot::to_core(Ref<godot::GlimraStreamQuery>()).user_ids.empty());

	Ref<godot::GlimraEventStreamDesc> desc;
	desc.instantiate();
	// Only the low 32 bits reach the core: 2^32 + 5 becomes 5.
	desc->set_token((int64_t(1) << 32) + 5);
	// The kind keeps its low byte: 0x102 becomes 2, which is Cheer.
	desc->set_kind(Glimra::EventStreamKind(0x102));
	const GlimraSDK::EventStreamDesc core_desc = GlimraGodot::to_core(desc);
	EXPECT_EQ(core_desc.token, 5);
	EXPECT_EQ(core_desc.kind, GlimraSDK::EventStreamKind::Cheer);

	// And back: what the core hands out goes in again unchanged.
	const GlimraSDK::EventStreamDesc raid{ GlimraSDK::EventStreamKind::ChannelRaid, -3 };
	const GlimraSDK::EventStreamDesc round_trip = GlimraGodot::to_core(GlimraGodot::to_script(raid));
	EXPECT_EQ(round_trip.kind, raid.kind);
	EXPECT_EQ(round_trip.token, raid.token);

	Ref<godot::GlimraStreamQuery> query;
	query.instantiate();
	query->set_first((int64_t(1) << 32) + 20);
	query->set_user_logins({ "streamer", String::utf8("Grüße") });
	const GlimraSDK::StreamQuery core_query = GlimraGodot::to_core(query);
	EXPECT_EQ(core_query.first, 20);
	EXPECT_EQ(core_query.user_logins, (std::vector<std::u16string>{ u"streamer", u"Grüße" }));

	Ref<godot::GlimraCustomRewardDefinition> reward;
	reward.instantiate();
	reward->set_title("Hydrate");
	reward->set_max_per_stream(-1);
	godot::TypedArray<godot::GlimraCustomRewardDefinition> rewards;
	// A null entry in the list becomes a default reward and keeps its place, so the list still has
	// 2 entries and the first is enabled with an empty title.
	rewards.push_back(Variant());
	rewards.push_back(reward);
	const std::vector<GlimraSDK::CustomRewardDefinition> listed = GlimraGodot::to_core_list(rewards);
	ASSERT_EQ(listed.size(), 2u);
	EXPECT_EQ(listed[0].title, u"");
	EXPECT_TRUE(listed[0].is_enabled);
	EXPECT_EQ(listed[1].title, u"Hydrate");
	EXPECT_EQ(listed[1].max_per_stream, -1);
}

} // namespace
