/*
 * Checks the XML pages under GLIMRA_DOCS_DIR against the text an editor engine loads at boot and
 * against the classes registered in the simulated engine. Small regex helpers pull names, texts
 * and parameters out of a page. The loading tests compare the engine's text with
 * class_reference_sources(), which joins the pages in sorted path order. The last test boots a
 * game before it walks the registered classes, then compares each one with the page of the same
 * name.
 */
#include "engine_fixture.h"

#include <godot_cpp/godot.hpp>
#include <standin/class_records.hpp>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Binary mode leaves line endings untouched, which the exact comparison with the loaded text
// needs. A file that cannot be opened yields an empty string, and the page test relies on that to
// notice a missing page.
std::string read_file(const std::filesystem::path &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream content;
	content << in.rdbuf();
	return content.str();
}

// The name must be the first attribute, one space after the tag. That space also keeps the plural
// container, such as methods, from matching method.
std::set<std::string> names_of(const std::string &p_xml, const std::string &p_tag) {
	std::set<std::string> names;
	std::regex pattern("<" + p_tag + " name=\"([^\"]+)\"");
	for (auto it = std::sregex_iterator(p_xml.begin(), p_xml.end(), pattern); it != std::sregex_iterator(); ++it) {
		names.insert((*it)[1]);
	}
	return names;
}

// Each entry of one kind in a page: its name, its text (the description of methods and signals, the
// body of members and constants) and the names of its parameters.
struct DocumentedEntry {
	std::string text;
	std::vector<std::string> parameters;
};

// The lazy body match ends at the first closing tag, so each entry keeps to its own block, and the
// character class is used because a dot would stop at a line break. If a name occurs twice in a
// page, the later entry replaces the earlier one.
std::map<std::string, DocumentedEntry> entries_of(const std::string &p_xml, const std::string &p_tag) {
	std::map<std::string, DocumentedEntry> entries;
	const std::regex block("<" + p_tag + " name=\"([^\"]+)\"[^>]*>([\\s\\S]*?)</" + p_tag + ">");
	const std::regex parameter("<param index=\"\\d+\" name=\"([^\"]+)\"");
	const std::regex description("<description>([\\s\\S]*?)</description>");
	for (auto it = std::sregex_iterator(p_xml.begin(), p_xml.end(), block); it != std::sregex_iterator(); ++it) {
		const std::string body = (*it)[2];
		DocumentedEntry entry;
		std::smatch text;
		entry.text = std::regex_search(body, text, description) ? text[1].str() : body;
		for (auto p = std::sregex_iterator(body.begin(), body.end(), parameter); p != std::sregex_iterator(); ++p) {
			// Parameters keep the order they have in the page. The index attribute has to be there
			// for a match but is not used for sorting.
			entry.parameters.push_back((*p)[1]);
		}
		entries[(*it)[1]] = entry;
	}
	return entries;
}

// A body of nothing but line breaks and indentation counts as having no words.
bool has_words(const std::string &p_text) {
	return std::regex_search(p_text, std::regex("\\S"));
}

// The class reference as the build embeds it: every XML file of docs/, by name.
std::string class_reference_sources() {
	std::vector<std::filesystem::path> files;
	for (const auto &entry : std::filesystem::directory_iterator(GLIMRA_DOCS_DIR)) {
		if (entry.path().extension() == ".xml") {
			files.push_back(entry.path());
		}
	}
	// Directory iteration has no specified order, so without the sort the joined text could differ
	// from one machine to the next.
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
		// This engine is never booted, yet the error shows that documentation data was already
		// registered. It goes out of scope before the editor boots.
		standin::SimulatedEngine engine;
		godot::internal::DocDataRegistration second("1", 3, 3, other);
		EXPECT_EQ(engine.output_of(standin::OutputKind::ERROR),
				std::vector<std::string>{ "Attempting to register documentation data when we already have some - discarding." });
	}
	BootedEngine editor(true);
	ASSERT_TRUE(editor.booted);
	EXPECT_EQ(editor.engine.loaded_class_reference(), class_reference_sources());
}

// Every exposed class has its page, and each page documents exactly what scripts can reach, each
// entry with a description: methods (without property accessors) with their parameters, members,
// signals and constants.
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
		// ASSERT leaves the whole test, so a class without a page stops the run here, before the
		// comparison of pages and classes at the end.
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
		std::map<std::string, std::vector<std::string>> methods;
		for (const godot::MethodBind *method : record->methods) {
			// Accessors are left out of the expected methods, so a page that documents a getter or
			// setter as a method fails the comparison below.
			if (!accessors.count(utf8(method->get_name()))) {
				// Indexing creates the entry even when a method takes no arguments, so it still
				// has to appear in the page.
				std::vector<std::string> &arguments = methods[utf8(method->get_name())];
				for (const godot::StringName &argument : method->get_argument_names()) {
					arguments.push_back(utf8(argument));
				}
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

		std::map<std::string, std::vector<std::string>> documented_methods;
		for (const auto &[method, entry] : entries_of(xml, "method")) {
			documented_methods[method] = entry.parameters;
		}
		// Comparing the maps checks method names, parameter names and parameter order in one step.
		EXPECT_EQ(documented_methods, methods);
		EXPECT_EQ(names_of(xml, "member"), members);
		EXPECT_EQ(names_of(xml, "signal"), signals);
		EXPECT_EQ(names_of(xml, "constant"), constants);
		for (const char *tag : { "method", "member", "signal", "constant" }) {
			for (const auto &[entry_name, entry] : entries_of(xml, tag)) {
				EXPECT_TRUE(has_words(entry.text)) << tag << " " << entry_name << " has no description";
			}
		}
	}
	EXPECT_EQ(pages, exposed) << "a page without a class, or a class without a page";
}

} // namespace
