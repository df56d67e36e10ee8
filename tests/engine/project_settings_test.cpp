/*
 * Boots the library in a simulated engine and checks the two project settings it registers there.
 * One table holds what is expected, and expect_described() compares a table row with the engine's
 * record of that setting. The tests then look at a fresh project, a project whose values were set
 * before boot, and the list of settings with and without the advanced ones.
 */
#include "engine_fixture.h"

#include <godot_cpp/classes/project_settings.hpp>
#include <standin/project_settings_records.hpp>

namespace {

using godot::Dictionary;
using godot::ProjectSettings;
using godot::String;
using godot::Variant;

struct ExpectedSetting {
	const char *name;
	Variant default_value;
	Variant::Type type;
	int64_t hint;
	const char *hint_string;
	bool basic;
};

const std::vector<ExpectedSetting> expected_settings = {
	{ "glimra/auth/client_id", String(), Variant::STRING, godot::PROPERTY_HINT_PLACEHOLDER_TEXT, "Go to dev.glimra.com to get a Client ID", true },
	{ "glimra/debug/use_relayo_proxy", false, Variant::BOOL, godot::PROPERTY_HINT_NONE, "", false },
};

// ASSERT_* returns from this helper only, so a caller's loop goes on with the next setting, and
// the trace says which one failed. The type is compared apart from the value, so a default of the
// wrong type cannot pass by comparing equal.
void expect_described(const ExpectedSetting &p_expected) {
	SCOPED_TRACE(p_expected.name);
	const standin::SettingRecord *record = standin::find_setting(p_expected.name);
	ASSERT_NE(record, nullptr);
	ASSERT_TRUE(record->has_initial_value);
	EXPECT_EQ(record->initial_value.get_type(), p_expected.default_value.get_type());
	EXPECT_EQ(record->initial_value, p_expected.default_value);
	EXPECT_EQ(record->basic, p_expected.basic);
	const Dictionary &info = record->property_info;
	EXPECT_EQ(info.size(), 4);
	EXPECT_EQ(utf8(info["name"]), p_expected.name);
	EXPECT_EQ(int64_t(info["type"]), p_expected.type);
	EXPECT_EQ(int64_t(info["hint"]), p_expected.hint);
	EXPECT_EQ(utf8(info["hint_string"]), p_expected.hint_string);
}

TEST(ProjectSettingsRegistration, FreshProjectGetsBothSettingsWithTheirDefaultsInOrder) {
	BootedEngine booted;
	ASSERT_TRUE(booted.booted);
	ProjectSettings *settings = ProjectSettings::get_singleton();
	for (const ExpectedSetting &expected : expected_settings) {
		Variant value = settings->get_setting(expected.name);
		EXPECT_EQ(value.get_type(), expected.type) << expected.name;
		EXPECT_EQ(value, expected.default_value) << expected.name;
		expect_described(expected);
	}
	// Relies on the order of the table: entry 0 is the client ID, entry 1 the proxy switch.
	EXPECT_LT(settings->get_order(expected_settings[0].name), settings->get_order(expected_settings[1].name));
	EXPECT_EQ(standin::project_settings_save_count(), 0);
	EXPECT_TRUE(booted.errors().empty());
	EXPECT_EQ(booted.warnings(), std::vector<std::string>{ missing_client_id_warning });
}

TEST(ProjectSettingsRegistration, ValuesFromTheProjectFileAreKeptWhileDefaultsStayTheInitialValues) {
	standin::SimulatedEngine engine;
	// The values must be set before boot(), because registration happens there and has to find
	// them already present.
	ProjectSettings::get_singleton()->set_setting("glimra/auth/client_id", "abc123");
	ProjectSettings::get_singleton()->set_setting("glimra/debug/use_relayo_proxy", true);
	ASSERT_TRUE(engine.boot(glimrasdk_library_init));

	EXPECT_EQ(ProjectSettings::get_singleton()->get_setting("glimra/auth/client_id"), Variant("abc123"));
	EXPECT_EQ(ProjectSettings::get_singleton()->get_setting("glimra/debug/use_relayo_proxy"), Variant(true));
	for (const ExpectedSetting &expected : expected_settings) {
		expect_described(expected);
	}
}

TEST(ProjectSettingsRegistration, ProxySettingIsListedOnlyWithAdvancedSettings) {
	BootedEngine booted(true);
	ASSERT_TRUE(booted.booted);
	auto listed = [](bool p_advanced) {
		std::vector<std::string> ours;
		for (const std::string &name : standin::listed_settings(p_advanced)) {
			// rfind() with position 0 matches only at the start, so this is a prefix test.
			if (name.rfind("glimra/", 0) == 0) {
				ours.push_back(name);
			}
		}
		return ours;
	};
	EXPECT_EQ(listed(false), std::vector<std::string>{ "glimra/auth/client_id" });
	// The extra parentheses keep the macro from splitting the braced list at its comma.
	EXPECT_EQ(listed(true), (std::vector<std::string>{ "glimra/auth/client_id", "glimra/debug/use_relayo_proxy" }));
}

} // namespace
