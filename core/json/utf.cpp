#include "glimra/json/utf.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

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

char16_t *append_utf16(char16_t *out, uint32_t code) {
    if (code >= 0x10000) {
        code -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
        *out++ = static_cast<char16_t>(code);
    }
    return out;
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char *append_utf8(char *out, uint32_t code) {
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Runs of ASCII go sixteen units at a time, which is most of the speed of converting JSON text:
// the block is tested as 64-bit words and copied from a local array, which the compiler turns
// into vector code (it cannot while the output might overlap the input).
constexpr size_t block_size = 16;

template <class Unit>
bool is_ascii_block(const Unit (&units)[block_size]) {
    // The top nine bits of each 16-bit unit, the top bit of each byte.
    constexpr uint64_t non_ascii = sizeof(Unit) == 1 ? 0x8080808080808080u : 0xFF80FF80FF80FF80u;
    uint64_t words[block_size * sizeof(Unit) / sizeof(uint64_t)];
    std::memcpy(words, units, sizeof units);
    uint64_t bits = 0;
    for (const uint64_t word : words) {
        bits |= word;
    }
    return (bits & non_ascii) == 0;
}

// Copies a block when all its units are ASCII.
template <class From, class To>
bool copy_ascii_block(const From *from, To *to) {
    From units[block_size];
    std::memcpy(units, from, sizeof units);
    if (!is_ascii_block(units)) {
        return false;
    }
    for (size_t k = 0; k < block_size; ++k) {
        to[k] = static_cast<To>(units[k]);
    }
    return true;
}

// Converts UTF-8 into UTF-16 in `out`, reusing its memory; `on_invalid(out, index)` handles a
// byte that starts no valid sequence and moves past it.
template <class OnInvalid>
void decode_utf8_text(std::string_view text, std::u16string &out, OnInvalid on_invalid) {
    // Never more units than bytes.
    out.resize(text.size());
    char16_t *write = out.data();
    size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= block_size && copy_ascii_block(text.data() + i, write)) {
            write += block_size;
            i += block_size;
            continue;
        }
        uint32_t code;
        if (decode_utf8(text, i, code)) {
            write = append_utf16(write, code);
        } else {
            write = on_invalid(write, i);
        }
    }
    out.resize(static_cast<size_t>(write - out.data()));
}

} // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    decode_utf8_text(text, out, [](char16_t *, size_t) -> char16_t * { fail(); });
    return out;
}

void utf8_to_utf16_lossy(std::string_view text, std::u16string &out) {
    decode_utf8_text(text, out, [](char16_t *write, size_t &index) {
        ++index;
        *write++ = replacement_character;
        return write;
    });
}

std::u16string utf8_to_utf16_lossy(std::string_view text) {
    std::u16string out;
    utf8_to_utf16_lossy(text, out);
    return out;
}

void utf16_to_utf8(std::u16string_view text, std::string &out) {
    // Sized for ASCII; the first other character makes room for the worst case of the rest,
    // three bytes a unit (a pair of units is four).
    out.resize(text.size());
    size_t length = 0;
    for (size_t i = 0; i < text.size();) {
        if (text.size() - i >= block_size && copy_ascii_block(text.data() + i, out.data() + length)) {
            length += block_size;
            i += block_size;
            continue;
        }
        uint32_t code = text[i];
        if (code >= 0x80 && out.size() - length < (text.size() - i) * 3) {
            out.resize(length + (text.size() - i) * 3);
        }
        if (is_high_surrogate(text[i])) {
            if (i + 1 >= text.size() || !is_low_surrogate(text[i + 1])) {
                fail();
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (is_low_surrogate(text[i])) {
            fail();
        }
        ++i;
        length = static_cast<size_t>(append_utf8(out.data() + length, code) - out.data());
    }
    out.resize(length);
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    utf16_to_utf8(text, out);
    return out;
}

} // namespace GlimraSDK
