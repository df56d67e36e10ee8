// GodotPAL's user:// files and its log, in the engine's own user data folder.
#include "engine_pal_fixture.h"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace {

// Drives a platform layer's file and log operations inside the running engine and compares the
// callback reports, in order, with exact lists. File tests also look at the result from outside
// the layer, through the engine's FileAccess or std::filesystem, so that a wrong write cannot be
// hidden by an equally wrong read. The log tests connect a listener to the singleton's signal.
// That listener is a plain function with no test object, so its lines collect in this shared
// vector, which outlives a single test.
std::vector<std::string> logged;

std::filesystem::path user_file(const std::string &p_name) {
    return godot::ProjectSettings::get_singleton()
            ->globalize_path(godot::String::utf8(("user://" + p_name).c_str()))
            .utf8()
            .get_data();
}

void log_listener(int64_t p_level, const godot::String &p_message) {
    logged.push_back(std::to_string(p_level) + " " + p_message.utf8().get_data());
}

class EnginePalFileTest : public EnginePalTest {
protected:
    void TearDown() override {
        for (const char *name : {"glimra_tokens.json", "new.json", "empty.json", "locked.json"}) {
            // remove_all also takes the folder that one test creates as locked.json, and a name
            // that does not exist is no error, so a test may create just some of these. A leftover
            // token file would break the test that expects its first read to be empty.
            std::filesystem::remove_all(user_file(name));
        }
        EnginePalTest::TearDown();
    }
    void read(const std::string &p_name) {
        pal->read_file(GlimraSDK::utf8_to_utf16(p_name), on_text("read " + p_name), on_error("read " + p_name));
    }
    void write(const std::string &p_name, const std::string &p_content) {
        pal->write_file(GlimraSDK::utf8_to_utf16(p_name), GlimraSDK::utf8_to_utf16(p_content),
                on_done("write " + p_name), on_error("write " + p_name));
    }
    static std::string stored(const std::string &p_name) {
        // An empty result can mean an empty file or one that could not be read, so on its own it
        // does not prove that the file exists.
        return godot::FileAccess::get_file_as_string(godot::String::utf8(("user://" + p_name).c_str()))
                .utf8()
                .get_data();
    }
    static void store(const std::string &p_name, const std::string &p_content) {
        godot::Ref<godot::FileAccess> file =
                godot::FileAccess::open(godot::String::utf8(("user://" + p_name).c_str()), godot::FileAccess::WRITE);
        // The file is closed when the last reference goes at the end of the function, so the
        // content is on disk before the layer writes to the same name.
        file->store_string(godot::String::utf8(p_content.c_str()));
    }
};

TEST_F(EnginePalFileTest, ReadsWhatItWroteAndEmptyTextForAMissingFile) {
    read("glimra_tokens.json");
    // The two escaped bytes are one UTF-8 character. The text goes to the layer as UTF-16 and has
    // to reach the disk as the same two bytes.
    write("glimra_tokens.json", "{\"login\":\"\xc3\xa5sa\"}");
    EXPECT_EQ(stored("glimra_tokens.json"), "{\"login\":\"\xc3\xa5sa\"}");
    read("glimra_tokens.json");
    // Shrinks the file from 16 bytes to none: old content must not remain, and storing nothing
    // must not be taken for a failed store.
    write("glimra_tokens.json", "");
    EXPECT_EQ(stored("glimra_tokens.json"), "");
    read("glimra_tokens.json");
    // All inside the calls.
    EXPECT_EQ(events,
            (std::vector<std::string>{"read glimra_tokens.json: ", "write glimra_tokens.json done",
                    "read glimra_tokens.json: {\"login\":\"\xc3\xa5sa\"}", "write glimra_tokens.json done",
                    "read glimra_tokens.json: "}));
}

// A folder where the file should be cannot be written, even by root; the engine counts it as no
// file when reading.
TEST_F(EnginePalFileTest, FailsOnlyForAFileThatCannotBeOpened) {
    std::filesystem::create_directories(user_file("locked.json"));
    read("locked.json");
    read("absent.json");
    write("locked.json", "{\"a\":1}");
    EXPECT_EQ(events,
            (std::vector<std::string>{"read locked.json: ", "read absent.json: ",
                    "write locked.json failed: unable to open file for writing"}));
    // The failed write must not have replaced the folder with a file.
    EXPECT_TRUE(std::filesystem::is_directory(user_file("locked.json")));
}

// A file size limit stands in for a full disk: the write fails with EFBIG, as with ENOSPC.
TEST_F(EnginePalFileTest, AStoreTheDiskRefusesIsAFailureNotASuccess) {
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    // Crossing the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write call returns an error that the layer can report.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = unlimited;
    // Lowers just the soft limit. The hard limit keeps its value, so the process may raise the
    // soft one again without privileges.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    write("glimra_tokens.json", "{\"access_token\":\"" + std::string(100000, 't') + "\"}");
    // Zero bytes stay within the limit of 16, so this write has to succeed while the one before
    // it, of 100,019 bytes, fails.
    write("empty.json", "");
    // The limit holds for the whole process, so it is lifted before the expectations, whose
    // failure output may itself go to a file.
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_EQ(events,
            (std::vector<std::string>{"write glimra_tokens.json failed: unable to write file",
                    "write empty.json done"}));
}

TEST_F(EnginePalFileTest, WritesTheCredentialFileOwnerOnly) {
    store("glimra_tokens.json", "old");
    // Starts from a file that others can read, so the write has to tighten existing permissions.
    // new.json below covers a file that the write creates.
    godot::FileAccess::set_unix_permissions("user://glimra_tokens.json", 0644);
    write("glimra_tokens.json", "{\"access_token\":\"t\"}");
    write("new.json", "x");
    EXPECT_EQ(int64_t(godot::FileAccess::get_unix_permissions("user://glimra_tokens.json")), 0600);
    EXPECT_EQ(int64_t(godot::FileAccess::get_unix_permissions("user://new.json")), 0600);
}

// Every level reaches the singleton's signal; the output's lines are the engine's print, warning
// and error (run.py lets the error pass).
TEST_F(EnginePalTest, LogsAtEachLevelThroughTheSingletonsSignal) {
    godot::Object *glimra = godot::Engine::get_singleton()->get_singleton("Glimra");
    const godot::Callable listener = callable_mp_static(&log_listener);
    glimra->connect("log_message", listener);
    // Lines from an earlier test would otherwise still be in the shared vector.
    logged.clear();
    expect_engine_error("[GlimraSDK] level 3");
    // 9 lies outside 0 to 3 and still has to reach the listener with its number unchanged.
    for (uint8_t level : {0, 1, 2, 3, 9}) {
        pal->log(level, GlimraSDK::utf8_to_utf16("level " + std::to_string(level)), on_done("log"), on_error("log"));
    }
    glimra->disconnect("log_message", listener);
    EXPECT_EQ(logged, (std::vector<std::string>{"0 level 0", "1 level 1", "2 level 2", "3 level 3", "9 level 9"}));
    EXPECT_EQ(events, std::vector<std::string>(5, "log done"));
}

TEST_F(EnginePalTest, DebugLinesCountAsShownOnlyInAVerboseRunOrToAListener) {
    // An assertion, not an expectation: in a verbose run level 0 counts as shown even without a
    // listener, and the next check would say nothing.
    ASSERT_FALSE(godot::OS::get_singleton()->is_stdout_verbose()) << "run.py starts the engine without --verbose";
    EXPECT_FALSE(pal->shows_log_level(0));
    godot::Object *glimra = godot::Engine::get_singleton()->get_singleton("Glimra");
    const godot::Callable listener = callable_mp_static(&log_listener);
    glimra->connect("log_message", listener);
    EXPECT_TRUE(pal->shows_log_level(0));
    glimra->disconnect("log_message", listener);
    // The listener is gone by now, so these levels have to count as shown without one.
    for (uint8_t level : {1, 2, 3}) {
        EXPECT_TRUE(pal->shows_log_level(level)) << int(level);
    }
}

} // namespace
