#pragma once

// What every harness shares: inputs are read line by line, peers' bytes reach the core the way
// the engine layer converts them, and a broken rule ends the run like a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "glimra/json/utf.h"

namespace GlimraFuzz {

// At most `limit` lines, so one input cannot run for long.
inline std::vector<std::string> lines_of(const uint8_t *data, size_t size, size_t limit = 64) {
    std::vector<std::string> lines;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start <= text.size() && lines.size() < limit) {
        const size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The engine reads a peer's UTF-8 leniently, so the core only ever sees valid UTF-16.
inline std::u16string peer_text(std::string_view bytes) {
    return GlimraSDK::utf8_to_utf16_lossy(bytes);
}

inline std::string peer_utf8(std::string_view bytes) {
    return GlimraSDK::utf16_to_utf8(peer_text(bytes));
}

inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A leading decimal number, or `fallback`; `rest` gets what follows its space.
inline int64_t leading_number(std::string_view line, int64_t fallback, std::string_view &rest) {
    size_t digits = 0;
    while (digits < line.size() && digits < 9 && line[digits] >= '0' && line[digits] <= '9') {
        ++digits;
    }
    if (digits == 0) {
        rest = line;
        return fallback;
    }
    rest = line.substr(digits);
    if (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    return std::stoll(std::string(line.substr(0, digits)));
}

[[noreturn]] inline void broken(const char *rule) {
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

inline void require(bool holds, const char *rule) {
    if (!holds) {
        broken(rule);
    }
}

// Counts the answers of one operation; more than one is a broken rule.
struct Answers {
    int count = 0;
    void note() {
        if (++count > 1) {
            broken("an operation answered twice");
        }
    }
};

} // namespace GlimraFuzz
