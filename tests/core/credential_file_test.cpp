/*
 * Starts the core with different pairs of current and legacy credential files and checks what it
 * makes of them. Each FileCase in the table at the end sets up the fake file system, and the
 * parameterized test then compares the login status, the log, the current file's content and the
 * requests sent. A separate test covers a token file that becomes unwritable after the login has
 * been loaded.
 */
#include "core_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::AuthStatus;

const std::u16string valid =
        u"{\"access_token\":\"a1\",\"refresh_token\":\"r1\",\"scope\":[\"user:read\"],\"expires_in\":5}";
// Sixteen characters long, so the parser meets the end of the input at column 17, as the expected
// error text says.
const std::u16string broken = u"{\"access_token\":";
const std::u16string scope_not_array = u"{\"access_token\":\"a1\",\"refresh_token\":\"r1\",\"scope\":\"user:read\"}";
// This and the next value are markers, not file content. The first makes opening the file fail;
// the second leaves the file out, and also stands for "no such file" in current_after.
const std::u16string unreadable = u"<unreadable>";
const std::u16string missing = u"<missing>";

// One row of the table: the files before the start, and the state expected after it. The log
// leaves out the "Initializing" line, which the test adds itself, and current_after is the current
// file's content, which shows whether a migration took place.
struct FileCase {
    const char *name;
    std::u16string current;
    std::u16string legacy;
    bool current_unwritable;
    AuthStatus status;
    std::vector<std::pair<int, std::string>> log;
    std::u16string current_after;
};

const std::string broken_json_error =
        "[json.exception.parse_error.101] parse error at line 1, column 17: syntax error while parsing value - "
        "unexpected end of input; expected '[', '{', or a literal";

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FileCase &c, std::ostream *os) {
    *os << c.name;
}

class CredentialFile : public CoreTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CredentialFile, LoadsTheLoginItFinds) {
    const FileCase &c = GetParam();
    for (const auto &[name, content] :
            {std::pair{current_credentials, c.current}, std::pair{legacy_credentials, c.legacy}}) {
        // An unreadable file gets no content in the map, which is why such a case can expect the
        // missing marker afterwards.
        if (content == unreadable) {
            platform->unreadable_files.insert(name);
        } else if (content != missing) {
            platform->files[name].content = content;
        }
    }
    if (c.current_unwritable) {
        platform->unwritable_files.insert(current_credentials);
    }
    // serve() is not called, so the simulated service does not answer and the state checked below
    // comes from the files alone.
    start();
    EXPECT_EQ(auth_state().status, c.status);
    std::vector<std::pair<int, std::string>> log;
    for (const auto &line : platform->log_lines()) {
        // The event channel's subscription lines are not the credential file's.
        if (line.text.rfind("[RL] ", 0) != 0) {
            log.emplace_back(line.level, line.text);
        }
    }
    auto expected = c.log;
    // Logged at every start before the files are read, so it comes first in each case.
    expected.insert(expected.begin(), {0, "Initializing with client id test-client"});
    EXPECT_EQ(log, expected);
    const auto current = platform->files.find(current_credentials);
    EXPECT_EQ(current == platform->files.end() ? missing : current->second.content, c.current_after);
    // Only the own-user fetch goes out, and only when a login was found.
    std::vector<std::string> urls;
    for (const auto &request : platform->requests()) {
        urls.push_back(request.url);
    }
    EXPECT_EQ(urls,
            c.status == AuthStatus::LoggedIn ? std::vector<std::string>{"https://api.glimra.com/novra/users"}
                                             : std::vector<std::string>{});
}

// The current file wins whenever it yields a login; the legacy file is not mentioned in the log
// then. An empty file counts as absent and logs nothing, while a broken or unreadable one logs its
// error before the legacy file is tried. A login from the legacy file is written to the current
// one, replacing even broken content. If that write fails, the login still counts. Without a
// usable legacy file, the current file keeps what it had.
INSTANTIATE_TEST_SUITE_P(Core, CredentialFile,
        ::testing::Values(FileCase{"NoFiles", missing, missing, false, AuthStatus::LoggedOut, {}, missing},
                FileCase{"EmptyFiles", u"", u"", false, AuthStatus::LoggedOut, {}, u""},
                FileCase{"CurrentValid", valid, missing, false, AuthStatus::LoggedIn,
                        {{0, "Using auth info from existing data file"}}, valid},
                FileCase{"CurrentWinsOverLegacy", valid, scope_not_array, false, AuthStatus::LoggedIn,
                        {{0, "Using auth info from existing data file"}}, valid},
                FileCase{"OnlyLegacyIsMigrated", missing, valid, false, AuthStatus::LoggedIn,
                        {{0, "Using auth info from legacy auth data file"},
                                {0, "Migrated legacy auth token file to new filename"}},
                        valid},
                FileCase{"EmptyCurrentFallsBackToLegacy", u"", valid, false, AuthStatus::LoggedIn,
                        {{0, "Using auth info from legacy auth data file"},
                                {0, "Migrated legacy auth token file to new filename"}},
                        valid},
                FileCase{"BrokenCurrentFallsBackToLegacy", broken, valid, false, AuthStatus::LoggedIn,
                        {{0, "Error while trying to read existing data file: " + broken_json_error},
                                {0, "Using auth info from legacy auth data file"},
                                {0, "Migrated legacy auth token file to new filename"}},
                        valid},
                FileCase{"UnreadableCurrentFallsBackToLegacy", unreadable, missing, false, AuthStatus::LoggedOut,
                        {{0,
                                "Error while trying to read existing data file: Unable to open file: "
                                "user://glimra-glimrasdk-authorization.json"}},
                        missing},
                FileCase{"ScopeNotAnArrayIsInvalid", scope_not_array, missing, false, AuthStatus::LoggedOut,
                        {{0,
                                "Error while trying to read existing data file: JSON value is not the desired type: "
                                "array"}},
                        scope_not_array},
                FileCase{"LegacyUnreadable", missing, unreadable, false, AuthStatus::LoggedOut,
                        {{0,
                                "No legacy auth data file to read: Unable to open file: "
                                "user://glimra-v27-authorization.json"}},
                        missing},
                FileCase{"LegacyInvalid", missing, u"{\"refresh_token\":\"r\"}", false, AuthStatus::LoggedOut,
                        {{0, "No legacy auth data file to read: Missing JSON key: access_token"}}, missing},
                FileCase{"MigrationWriteFails", missing, valid, true, AuthStatus::LoggedIn,
                        {{0, "Using auth info from legacy auth data file"},
                                {2,
                                        "Failed to migrate legacy auth token file: Unable to open file: "
                                        "user://glimra-glimrasdk-authorization.json"}},
                        missing}),
        [](const auto &info) { return info.param.name; });

TEST_F(CoreTest, StoringANewTokenAnswerCanFailWithoutLosingTheLogin) {
    serve();
    store_login();
    start();
    // Set only after start(), so the stored login loads normally and just the write of the
    // refreshed token fails.
    platform->unwritable_files.insert(current_credentials);
    api->refresh_access_token([](std::u16string_view) {});
    platform->run_until_idle();
    // The new token cannot be saved, but the running core stays logged in; the failure shows up in
    // the log alone.
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    EXPECT_TRUE(platform->logged(2,
            "Failed to write auth token file: Unable to open file: "
            "user://glimra-glimrasdk-authorization.json"));
}

} // namespace
} // namespace GlimraTest
