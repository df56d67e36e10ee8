#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

// Only the enums the stand-in's controls use.
class TextServer : public RefCounted {
	GDEXTENSION_CLASS(TextServer, RefCounted)

public:
	enum AutowrapMode {
		AUTOWRAP_OFF = 0,
		AUTOWRAP_ARBITRARY = 1,
		AUTOWRAP_WORD = 2,
		AUTOWRAP_WORD_SMART = 3,
	};
};

} // namespace godot

VARIANT_ENUM_CAST(TextServer::AutowrapMode);
