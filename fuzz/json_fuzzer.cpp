// The JSON layer: the input as UTF-8 and as UTF-16 text, parsed and read with every typed read.
#include <optional>
#include <stdexcept>

#include "fuzz_support.h"
#include "json/json.h"

namespace {

using namespace GlimraSDK;
using GlimraFuzz::require;

// Errors of other types, the JSON library's own included, pass through uncaught and end the run as
// a crash.
template <class Read>
void attempt(Read read) {
    // Only the layer's own two errors may come out of a read.
    try {
        read();
    } catch (const JsonMissingKeyError &) {
    } catch (const JsonBadValueError &) {
    }
}

// Tries each typed read on a value whatever its kind, so reads that don't fit the type are
// exercised too, then does the same for its children.
void read_everything(JsonBase &value, int depth) {
    // The root is depth 0, so 33 levels are read; deeper values are skipped to bound this
    // recursion.
    if (depth > 32) {
        return;
    }
    attempt([&] { value.as_int(); });
    attempt([&] { value.as_bool(); });
    attempt([&] { value.as_string_view(); });
    attempt([&] { value.as_u16string(); });
    attempt([&] { value.as_u16string_list(); });
    attempt([&] { value.size(); });
    attempt([&] { value.at("metadata").at("message_type").as_string_view(); });
    attempt([&] { value.at(size_t{0}); });
    const nlohmann::json &raw = value.value();
    if (raw.is_object()) {
        for (const auto &item : raw.items()) {
            // Not wrapped in attempt: a key the raw object has just listed must be found, so a
            // missing-key error here ends the run.
            JsonRef child = value.at(item.key());
            read_everything(child, depth + 1);
        }
    } else if (raw.is_array()) {
        value.for_each_element([&](JsonRef &child) { read_everything(child, depth + 1); });
    }
}

void parse_and_read(std::u16string_view text) {
    std::optional<Json> json;
    try {
        // Only the parse sits inside the try, so an error thrown while reading is not mistaken for
        // bad input.
        json.emplace(text);
    } catch (const nlohmann::json::exception &) {
        // A syntax error, or a number too large for a double (the library's out_of_range).
        return;
    } catch (const std::range_error &) {
        // as_utf16 passes its units on even when they are invalid, so a failed conversion is an
        // expected way out.
        return;
    }
    read_everything(*json, 0);
    const std::u16string written = json->to_u16string();
    // Compares values, not text, so the spacing of the input does not matter.
    require(Json(std::u16string_view(written)).value() == json->value(), "written JSON reads back the same");
}

// The oracle for UTF-16: every surrogate in a high-low pair.
bool is_valid_utf16(std::u16string_view units) {
    for (size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        // On a pair such as D83D DE00 the extra step skips the low unit, which would otherwise be
        // judged as a lone one.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || low) {
            return false;
        }
    }
    return true;
}

void as_utf8(std::string_view bytes) {
    const std::u16string lossy = utf8_to_utf16_lossy(bytes);
    require(is_valid_utf16(lossy), "lossy conversion gives valid UTF-16");
    try {
        const std::u16string strict = utf8_to_utf16(bytes);
        require(strict == lossy, "valid UTF-8 converts the same either way");
        require(utf16_to_utf8(strict) == bytes, "valid UTF-8 converts back unchanged");
        require(Json::string(strict).as_u16string() == strict, "a string value keeps its text");
    } catch (const std::range_error &) {
        // Checked only on this branch, since valid input may itself contain U+FFFD.
        require(lossy.find(u'\xFFFD') != std::u16string::npos, "invalid UTF-8 leaves a replacement character");
    }
    parse_and_read(lossy);
}

void as_utf16(const uint8_t *data, size_t size) {
    // An odd last byte is dropped: 5 bytes give 2 units.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // Low byte first: 3D D8 becomes 0xD83D.
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const bool valid = is_valid_utf16(units);
    try {
        require(utf8_to_utf16(utf16_to_utf8(units)) == units, "valid UTF-16 converts back unchanged");
        // Reached only when nothing threw, so the converter and the oracle must agree in both
        // directions.
        require(valid, "what converts is valid UTF-16");
    } catch (const std::range_error &) {
        require(!valid, "valid UTF-16 converts");
    }
    parse_and_read(units);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    as_utf8(std::string_view(reinterpret_cast<const char *>(data), size));
    as_utf16(data, size);
    return 0;
}
