// The credential file and the legacy file as a start finds them, then the log-out that must
// empty both. The input is the current file, or after a first line "legacy" the legacy file,
// after "both" both files, after "utf16" the current file read as UTF-16 code units.
#include "core_under_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using GlimraFuzz::starts_with;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    GlimraFuzz::CoreUnderFuzz core;
    // Makes access-1 and refresh-1 tokens the service knows.
    core.service.issue_token_answer("1001", {"user:read"});
    auto &files = core.platform->files;
    if (starts_with(input, "legacy\n")) {
        files[GlimraFuzz::legacy_credentials].content = GlimraFuzz::peer_text(input.substr(7));
    } else if (starts_with(input, "both\n")) {
        files[GlimraFuzz::current_credentials].content = GlimraFuzz::peer_text(input.substr(5));
        files[GlimraFuzz::legacy_credentials].content = GlimraFuzz::peer_text(input.substr(5));
    } else if (starts_with(input, "utf16\n")) {
        const std::string_view units = input.substr(6);
        std::u16string text(units.size() / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char16_t>(
                    static_cast<uint8_t>(units[2 * i]) | (static_cast<uint8_t>(units[2 * i + 1]) << 8));
        }
        files[GlimraFuzz::current_credentials].content = text;
    } else {
        files[GlimraFuzz::current_credentials].content = GlimraFuzz::peer_text(input);
    }
    core.start();
    // Time for the own-user fetch, a refresh and their retries.
    core.platform->advance(5000);
    core.api->get_auth_state([](const GlimraSDK::AuthState &) {}, [](const std::exception &) {});

    GlimraFuzz::Answers logged_out;
    core.api->log_out([&logged_out] { logged_out.note(); },
            [&logged_out](const std::exception &) { logged_out.note(); });
    core.platform->run_until_idle();
    GlimraFuzz::require(logged_out.count == 1, "a log-out answers");
    for (const auto &file : files) {
        GlimraFuzz::require(file.second.content.empty(), "a log-out leaves no credentials behind");
    }
    return 0;
}
