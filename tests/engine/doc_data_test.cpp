#include "engine_fixture.h"

#include <godot_cpp/godot.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The class reference as the build embeds it: every XML file of docs/, by name.
std::string class_reference_sources() {
	std::vector<std::filesystem::path> files;
	for (const auto &entry : std::filesystem::directory_iterator(GLIMRA_DOCS_DIR)) {
		if (entry.path().extension() == ".xml") {
			files.push_back(entry.path());
		}
	}
	std::sort(files.begin(), files.end());
	std::string text;
	for (const auto &file : files) {
		std::ifstream in(file, std::ios::binary);
		std::stringstream content;
		content << in.rdbuf();
		text += content.str();
	}
	return text;
}

TEST(ClassReference, EditorLoadsTheEmbeddedXmlOnceAtTheEditorLevel) {
	BootedEngine editor(true);
	ASSERT_TRUE(editor.booted);
	EXPECT_EQ(editor.engine.class_reference_loads(), 1);
	EXPECT_EQ(editor.engine.loaded_class_reference(), class_reference_sources());
}

TEST(ClassReference, GameDoesNotLoadIt) {
	BootedEngine game;
	ASSERT_TRUE(game.booted);
	EXPECT_EQ(game.engine.class_reference_loads(), 0);
}

TEST(ClassReference, ASecondRegistrationIsRefusedAndTheFirstKept) {
	static const unsigned char other[] = { 1, 2, 3 };
	{
		standin::SimulatedEngine engine;
		godot::internal::DocDataRegistration second("1", 3, 3, other);
		EXPECT_EQ(engine.output_of(standin::OutputKind::ERROR),
				std::vector<std::string>{ "Attempting to register documentation data when we already have some - discarding." });
	}
	BootedEngine editor(true);
	ASSERT_TRUE(editor.booted);
	EXPECT_EQ(editor.engine.loaded_class_reference(), class_reference_sources());
}

} // namespace
