#include "json/utf.h"

#include <cstdint>
#include <stdexcept>

namespace GlimraSDK {

namespace {

constexpr char16_t replacement_character = 0xFFFD;

[[noreturn]] void fail() {
    throw std::range_error("bad conversion");
}

// The six payload bits of a continuation byte, or -1.
int32_t continuation(std::string_view text, size_t index) {
    if (index >= text.size()) {
        return -1;
    }
    const auto byte = static_cast<unsigned char>(text[index]);
    return (byte & 0xC0) == 0x80 ? byte & 0x3F : -1;
}

// Decodes the sequence at `index` and moves past it; false, without moving,
// when it is not valid UTF-8.
bool decode_utf8(std::string_view text, size_t &index, uint32_t &code) {
    const auto lead = static_cast<unsigned char>(text[index]);
    if (lead < 0x80) {
        code = lead;
        index += 1;
        return true;
    }
    size_t length;
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        const int32_t bits = continuation(text, index + i);
        if (bits < 0) {
            return false;
        }
        code = (code << 6) | static_cast<uint32_t>(bits);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return false;
    }
    index += length;
    return true;
}

void append_utf16(std::u16string &out, uint32_t code) {
    if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t code;
        if (!decode_utf8(text, i, code)) {
            fail();
        }
        append_utf16(out, code);
    }
    return out;
}

std::u16string utf8_to_utf16_lossy(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t code;
        if (decode_utf8(text, i, code)) {
            append_utf16(out, code);
        } else {
            out.push_back(replacement_character);
            ++i;
        }
    }
    return out;
}

void check_utf16(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            ++i;
        } else if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
            fail();
        }
    }
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (is_high_surrogate(text[i])) {
            if (i + 1 >= text.size() || !is_low_surrogate(text[i + 1])) {
                fail();
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (is_low_surrogate(text[i])) {
            fail();
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

} // namespace GlimraSDK
