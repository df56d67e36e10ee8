#include "json/utf.h"

#include <cstdint>
#include <stdexcept>

namespace GlimraSDK {

namespace {

[[noreturn]] void fail() {
    throw std::range_error("bad conversion");
}

uint32_t continuation(std::string_view text, size_t index) {
    if (index >= text.size()) {
        fail();
    }
    const auto byte = static_cast<unsigned char>(text[index]);
    if ((byte & 0xC0) != 0x80) {
        fail();
    }
    return byte & 0x3F;
}

} // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t code;
        if (lead < 0x80) {
            code = lead;
            i += 1;
        } else if ((lead & 0xE0) == 0xC0) {
            code = ((lead & 0x1F) << 6) | continuation(text, i + 1);
            if (code < 0x80) {
                fail();
            }
            i += 2;
        } else if ((lead & 0xF0) == 0xE0) {
            code = ((lead & 0x0F) << 12) | (continuation(text, i + 1) << 6) | continuation(text, i + 2);
            if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) {
                fail();
            }
            i += 3;
        } else if ((lead & 0xF8) == 0xF0) {
            code = ((lead & 0x07) << 18) | (continuation(text, i + 1) << 12) | (continuation(text, i + 2) << 6) |
                    continuation(text, i + 3);
            if (code < 0x10000 || code > 0x10FFFF) {
                fail();
            }
            i += 4;
        } else {
            fail();
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                fail();
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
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
