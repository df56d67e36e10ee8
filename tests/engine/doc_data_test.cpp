#include "engine_fixture.h"

#include <godot_cpp/godot.hpp>
#include <standin/class_records.hpp>

#include <algorithm>
#include <regex>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string read_file(const std::filesystem::path &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream content;
	content << in.rdbuf();
	return content.str();
}

std::set<std::string> names_of(const std::string &p_xml, const std::string &p_tag) {
	std::set<std::string> names;
	std::regex pattern("<" + p_tag + " name=\"([^\"]+)\"");
	for (auto it = std::sregex_iterator(p_xml.begin(), p_xml.end(), pattern); it != std::sregex_iterator(); ++it) {
		names.insert((*it)[1]);
	}
	return names;
}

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
		text += read_file(file);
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

// Every registered class has its page, and each page documents exactly what scripts can reach:
// methods (without property accessors), members, signals and constants.
TEST(ClassReference, DocumentsExactlyWhatEachRegisteredClassExposes) {
	BootedEngine game;
	ASSERT_TRUE(game.booted);
	std::set<std::string> pages;
	for (const auto &entry : std::filesystem::directory_iterator(GLIMRA_DOCS_DIR)) {
		if (entry.path().extension() == ".xml") {
			pages.insert(entry.path().stem().string());
		}
	}
	std::set<std::string> exposed;
	for (const standin::ClassRecord *record : standin::registered_classes()) {
		std::string name = utf8(record->name);
		SCOPED_TRACE(name);
		exposed.insert(name);
		std::string xml = read_file(std::filesystem::path(GLIMRA_DOCS_DIR) / (name + ".xml"));
		ASSERT_FALSE(xml.empty());
		EXPECT_NE(xml.find("<class name=\"" + name + "\" inherits=\"" + utf8(record->parent) + "\""), std::string::npos);
		EXPECT_TRUE(std::regex_search(xml, std::regex("<brief_description>\\s*\\S")));

		std::set<std::string> accessors;
		std::set<std::string> members;
		for (const standin::PropertyRecord &property : record->properties) {
			members.insert(utf8(property.info.name));
			accessors.insert(utf8(property.getter));
			accessors.insert(utf8(property.setter));
		}
		std::set<std::string> methods;
		for (const godot::MethodBind *method : record->methods) {
			if (!accessors.count(utf8(method->get_name()))) {
				methods.insert(utf8(method->get_name()));
			}
		}
		std::set<std::string> signals;
		for (const godot::MethodInfo &signal : record->signals) {
			signals.insert(utf8(signal.name));
		}
		std::set<std::string> constants;
		for (const standin::ConstantRecord &constant : record->constants) {
			constants.insert(utf8(constant.name));
		}
		EXPECT_EQ(names_of(xml, "method"), methods);
		EXPECT_EQ(names_of(xml, "member"), members);
		EXPECT_EQ(names_of(xml, "signal"), signals);
		EXPECT_EQ(names_of(xml, "constant"), constants);
	}
	EXPECT_EQ(pages, exposed) << "a page without a class, or a class without a page";
}

} // namespace
