/*
 * Checks an export as it starts and reports problems as messages on the export platform.
 * _export_begin() gathers the facts: the export's features, the library keys read from the
 * add-on's manifest, the build type and the Android permission. check_export() turns them into
 * findings without touching the engine's state, and each finding becomes one message.
 */
#include "glimra_export_plugin.h"

#include <godot_cpp/classes/config_file.hpp>
#include <godot_cpp/classes/global_constants.hpp>

#include <vector>

namespace godot {

namespace {

const char *const manifest_path = "res://addons/glimra/glimra.gdextension";
const char *const message_category = "Glimra";

// The engine picks a library whose key's tags are all among the export's features.
bool has_library_for(const PackedStringArray &p_features, const PackedStringArray &p_library_keys) {
	for (const String &key : p_library_keys) {
		// The key "windows.release.x86_64" needs all three tags: an export with the features
		// windows, debug and x86_64 fails on "release". With no keys at all nothing matches.
		bool all_tags_match = true;
		for (const String &tag : key.split(".")) {
			all_tags_match = all_tags_match && p_features.has(tag);
		}
		if (all_tags_match) {
			return true;
		}
	}
	return false;
}

String platform_name(const String &p_tag) {
	if (p_tag == "linux") {
		return "Linux";
	}
	if (p_tag == "windows") {
		return "Windows";
	}
	return p_tag == "macos" ? String("macOS") : p_tag;
}

String shipped_platforms(const PackedStringArray &p_library_keys) {
	PackedStringArray platforms;
	for (const String &key : p_library_keys) {
		const PackedStringArray tags = key.split(".");
		// The first tag is the platform and the last the architecture, so "windows.release.x86_64"
		// reads "Windows x86_64". A debug key for the same target gives the same text and is
		// listed once.
		const String platform = platform_name(tags[0]) + String(" ") + tags[tags.size() - 1];
		if (!platforms.has(platform)) {
			platforms.push_back(platform);
		}
	}
	return platforms.is_empty() ? String("none") : String(", ").join(platforms);
}

PackedStringArray manifest_library_keys() {
	Ref<ConfigFile> manifest;
	manifest.instantiate();
	if (manifest->load(manifest_path) != OK || !manifest->has_section("libraries")) {
		// An unreadable manifest counts as one without libraries, so check_export() then reports
		// an error that lists "none" as shipped.
		return {};
	}
	return manifest->get_section_keys("libraries");
}

struct Finding {
	EditorExportPlatform::ExportMessageType type;
	String text;
};

// The export's feature tags against the manifest's library keys (as "windows.release.x86_64").
std::vector<Finding> check_export(const PackedStringArray &p_features, const PackedStringArray &p_library_keys, bool p_test_build, bool p_android_internet) {
	// The checks don't exclude each other: one export can collect several findings.
	std::vector<Finding> findings;
	if (!has_library_for(p_features, p_library_keys)) {
		findings.push_back({ EditorExportPlatform::EXPORT_MESSAGE_ERROR,
				"Glimra for Godot has no library for this export (features: " + String(", ").join(p_features) +
						"); the game would start without the Glimra singleton. The add-on ships libraries for: " +
						shipped_platforms(p_library_keys) + "." });
	}
	if (p_test_build) {
		findings.push_back({ EditorExportPlatform::EXPORT_MESSAGE_ERROR,
				"This Glimra for Godot add-on is a test build (test hooks or the development host mapping are compiled in) and must not ship. Install the release package before exporting." });
	}
	if (p_features.has("android") && !p_android_internet) {
		findings.push_back({ EditorExportPlatform::EXPORT_MESSAGE_WARNING,
				"Glimra for Godot needs the network: enable the INTERNET permission (Permissions > Internet) in this Android export preset." });
	}
	return findings;
}

} // namespace

void GlimraExportPlugin::_bind_methods() {
}

String GlimraExportPlugin::_get_name() const {
	return "Glimra";
}

bool GlimraExportPlugin::_supports_platform(const Ref<EditorExportPlatform> & /*p_platform*/) const {
	return true;
}

void GlimraExportPlugin::_export_begin(const PackedStringArray &p_features, bool /*p_is_debug*/, const String & /*p_path*/, uint32_t /*p_flags*/) {
#ifdef GLIMRA_TEST_HOOKS
	// Fixed when this plug-in itself is compiled, whatever kind of export is running.
	const bool test_build = true;
#else
	const bool test_build = false;
#endif
	// The permission is an option of Android presets, so it is read only when the export has the
	// android feature.
	const bool android_internet = p_features.has("android") && bool(get_option("permissions/internet"));
	Ref<EditorExportPlatform> platform = get_export_platform();
	for (const Finding &finding : check_export(p_features, manifest_library_keys(), test_build, android_internet)) {
		platform->add_message(finding.type, message_category, finding.text);
	}
}

} // namespace godot
