/*
 * Turns UTF-16 text into URL-ready ASCII by way of its UTF-8 bytes; both public functions share
 * one encoder and differ only in how a space comes out.
 */
#include "api/url_encoding.h"

#include "glimra/json/utf.h"

namespace GlimraSDK {

namespace {

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

std::u16string encode(std::u16string_view text, bool space_as_plus) {
    static constexpr char16_t hex_digits[] = u"0123456789ABCDEF";
    std::u16string out;
    // Escaping bytes rather than UTF-16 units lets one character become several escapes: U+00E9 is
    // C3 A9 in UTF-8 and gives %C3%A9.
    for (const char raw : utf16_to_utf8(text)) {
        // Plain char may be signed; without the cast, a byte above 0x7F could turn into a negative
        // index into hex_digits.
        const auto byte = static_cast<unsigned char>(raw);
        if (is_unreserved(byte)) {
            out.push_back(static_cast<char16_t>(byte));
        } else if (byte == ' ' && space_as_plus) {
            out.push_back(u'+');
        } else {
            out.push_back(u'%');
            out.push_back(hex_digits[byte >> 4]);
            out.push_back(hex_digits[byte & 0x0F]);
        }
    }
    return out;
}

} // namespace

std::u16string form_encode(std::u16string_view text) {
    return encode(text, true);
}

std::u16string percent_encode(std::u16string_view text) {
    return encode(text, false);
}

} // namespace GlimraSDK
