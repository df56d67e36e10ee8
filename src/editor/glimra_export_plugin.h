#pragma once

#include <godot_cpp/classes/editor_export_platform.hpp>
#include <godot_cpp/classes/editor_export_plugin.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

// Speaks up when an export starts that would ship a game without a working Glimra: no library
// for the target, a test build, or an Android preset without network access. The engine's own
// export copies the libraries; this plug-in adds nothing to the export.
class GlimraExportPlugin : public EditorExportPlugin {
	GDCLASS(GlimraExportPlugin, EditorExportPlugin)

protected:
	static void _bind_methods();

public:
	String _get_name() const override;
	bool _supports_platform(const Ref<EditorExportPlatform> &p_platform) const override;
	void _export_begin(const PackedStringArray &p_features, bool p_is_debug, const String &p_path, uint32_t p_flags) override;
};

} // namespace godot
