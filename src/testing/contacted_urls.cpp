#include "testing/contacted_urls.h"

namespace GlimraGodot {

namespace {

// The platform layer runs on the main thread only.
godot::PackedStringArray &contacted_urls() {
	static godot::PackedStringArray urls;
	return urls;
}

} // namespace

void note_contacted_url(const godot::String &p_url) {
	contacted_urls().push_back(p_url);
}

godot::PackedStringArray take_contacted_urls() {
	godot::PackedStringArray taken = contacted_urls();
	contacted_urls().clear();
	return taken;
}

} // namespace GlimraGodot
