#pragma once

#include "glimra.h"
#include "glimra_task.h"
#include "register_types.h"

#include <godot_cpp/classes/engine.hpp>
#include <standin/scripting.hpp>
#include <standin/simulated_engine.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GlimraTest {

// The Glimra singleton of the running engine, as scripts reach it.
inline godot::Glimra *glimra_singleton() {
	return godot::Object::cast_to<godot::Glimra>(godot::Engine::get_singleton()->get_singleton("Glimra"));
}

// A call as a script makes it.
inline godot::Variant call_on(const godot::Variant &p_object, const char *p_method, const std::vector<godot::Variant> &p_args = {}) {
	std::string error;
	const godot::Variant result = standin::call_by_name(p_object, p_method, p_args, &error);
	EXPECT_EQ(error, "") << p_method;
	return result;
}

} // namespace GlimraTest

// A game (or editor) with the extension loaded and its main loop running.
class BootedEngine {
public:
	explicit BootedEngine(bool p_editor = false) :
			engine(options(p_editor)) {
		booted = engine.boot(glimrasdk_library_init);
	}

	standin::SimulatedEngine engine;
	bool booted = false;

	godot::Glimra *singleton() const { return GlimraTest::glimra_singleton(); }

	std::vector<std::string> warnings() const { return engine.output_of(standin::OutputKind::WARNING); }
	std::vector<std::string> errors() const { return engine.output_of(standin::OutputKind::ERROR); }

private:
	static standin::SimulatedEngine::Options options(bool p_editor) {
		standin::SimulatedEngine::Options result;
		result.editor = p_editor;
		return result;
	}
};

inline std::string utf8(const godot::String &p_text) {
	return std::string(p_text.utf8().get_data());
}
