/*
 * Pins down the exact results and error texts of the JSON wrapper and of the conversions between
 * UTF-8 and UTF-16 beneath it. Text enters as UTF-16, is parsed, and is read back through typed
 * accessors, so a fault can surface as a bad conversion, a syntax error, excess depth, a missing
 * key or a wrong type, and each has its own exception. Most tests walk a table of cases and attach
 * the case to the failure message. The conversion tests cover the strict functions, which throw,
 * and the lossy one, which substitutes.
 */
#include <cstdint>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "json/json.h"
#include "glimra/json/utf.h"

namespace GlimraSDK {
namespace {

// The text must be valid JSON, as only the read is expected to fail. The name also becomes part of
// the test's name, so it has to be unique and made of letters, digits or underscores.
struct ReadCase {
    const char *name;
    std::u16string text;
    std::function<void(Json &)> read;
    std::string expected_error;
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const ReadCase &c, std::ostream *os) {
    *os << c.name;
}

class JsonReadErrors : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonReadErrors, RaiseOnlyTheTwoErrorTypesWithTheirTexts) {
    const ReadCase &c = GetParam();
    // Parsed outside the try block, so that a parse failure cannot pass for a read error.
    Json json{std::u16string_view(c.text)};
    try {
        c.read(json);
        // Records a failure and returns. An exception of a type other than the two below leaves
        // the test body and fails the test as well.
        FAIL() << "no error";
    } catch (const JsonMissingKeyError &error) {
        EXPECT_EQ(error.what(), c.expected_error);
    } catch (const JsonBadValueError &error) {
        EXPECT_EQ(error.what(), c.expected_error);
    }
}

// A key or position that cannot be found gives the missing key error even when the value is of the
// wrong kind, such as a key on null or a position on an object. The message names only the step
// that failed: in NestedMissing "data" and 0 are found, and the text mentions just "login". Size
// and the typed reads report the wanted type instead.
INSTANTIATE_TEST_SUITE_P(Json, JsonReadErrors,
        ::testing::Values(ReadCase{"KeyOnNull", u"null", [](Json &j) { j.at("x"); }, "Missing JSON key: x"},
                ReadCase{"KeyOnArray", u"[1]", [](Json &j) { j.at("x"); }, "Missing JSON key: x"},
                ReadCase{"MissingKey", u"{\"a\":1}", [](Json &j) { j.at("b"); }, "Missing JSON key: b"},
                ReadCase{"PositionInEmptyArray", u"[]", [](Json &j) { j.at(0); }, "Missing JSON key: 0"},
                ReadCase{"PositionOnObject", u"{\"a\":1}", [](Json &j) { j.at(3); }, "Missing JSON key: 3"},
                ReadCase{"NestedMissing", u"{\"data\":[{}]}", [](Json &j) { j.at("data").at(0).at("login"); },
                        "Missing JSON key: login"},
                ReadCase{"SizeOfObject", u"{}", [](Json &j) { j.size(); }, "JSON value is not the desired type: array"},
                ReadCase{"StringOfNull", u"null", [](Json &j) { j.as_string_view(); },
                        "JSON value is not the desired type: string"},
                ReadCase{"U16StringOfNumber", u"3", [](Json &j) { j.as_u16string(); },
                        "JSON value is not the desired type: string"},
                ReadCase{"IntOfString", u"\"3\"", [](Json &j) { j.as_int(); },
                        "JSON value is not the desired type: int"},
                ReadCase{"BoolOfNumber", u"1", [](Json &j) { j.as_bool(); },
                        "JSON value is not the desired type: bool"}),
        [](const auto &info) { return info.param.name; });

// Fractions are cut toward zero, so -3.9 gives -3 and not -4. The last number is 2^64 - 1, which
// the parser holds as unsigned; its bits read as signed are -1.
TEST(Json, IntegersAreTruncatedOrReinterpreted) {
    EXPECT_EQ(Json(std::u16string_view(u"3.9")).as_int(), 3);
    EXPECT_EQ(Json(std::u16string_view(u"-3.9")).as_int(), -3);
    EXPECT_EQ(Json(std::u16string_view(u"-42")).as_int(), -42);
    EXPECT_EQ(Json(std::u16string_view(u"18446744073709551615")).as_int(), -1);
}

// A number with a fraction or an exponent is held as a double, and casting a double beyond the
// range of int64 is undefined in C++, so the range has to be checked first. That is why 1e19 is
// refused although the larger integer literal in the test above is reinterpreted.
TEST(Json, NumbersOutsideTheIntegerRangeAreNoIntegers) {
    for (std::u16string_view text : {u"1e300", u"-1e300", u"1e19", u"9223372036854775808.0", u"-9.3e18"}) {
        Json json(text);
        try {
            json.as_int();
            FAIL() << utf16_to_utf8(text);
        } catch (const JsonBadValueError &error) {
            EXPECT_STREQ(error.what(), "JSON value is not the desired type: int");
        }
    }
    // The range includes its lower end and excludes its upper: -2^63 is a valid int64 and exact as
    // a double, while 2^63, in the list above, is one more than the largest int64.
    EXPECT_EQ(Json(std::u16string_view(u"-9223372036854775808.0")).as_int(), INT64_MIN);
    EXPECT_EQ(Json(std::u16string_view(u"9.2e18")).as_int(), 9200000000000000000);
}

// The constructor itself raises the conversion's range_error, even where the surrogate stands
// outside a string and would be a syntax error too. Surrogates next to a digit are built as
// separate strings, because a hex escape would take the digit as part of its number.
TEST(Json, TextThatIsNotUtf16IsABadConversion) {
    // Unpaired surrogates, in and out of string values, at the start, middle and end.
    const std::u16string texts[] = {u"\"\xD800x\"", u"\"a\xDC00\"", u"[\"\xD83D\"]",
            std::u16string(1, u'\xD800') + u"1", u"1 " + std::u16string(1, u'\xDFFF')};
    for (const std::u16string &text : texts) {
        try {
            Json json{std::u16string_view(text)};
            FAIL() << "parsed";
        } catch (const std::range_error &error) {
            EXPECT_STREQ(error.what(), "bad conversion");
        }
    }
    // A proper pair, D83D DE00, still passes.
    EXPECT_EQ(Json(std::u16string_view(u"\"\U0001F600\"")).as_u16string(), u"\U0001F600");
}

// The replacement is per byte, not per sequence: E8 80 becomes two U+FFFD, and F4 90 80 80 becomes
// four. Conversion then resumes with the next byte, so the z after it survives.
TEST(Utf, LossyConversionReplacesEachBadByte) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
            {"plain \xC3\xBC \xF0\x9F\x98\x80", u"plain \u00FC \U0001F600"},
            {"\xEF", u"\uFFFD"}, // half of U+FFFD
            {"a\xE8\x80", u"a\uFFFD\uFFFD"}, // half of U+8000
            {"\xC0\xAF", u"\uFFFD\uFFFD"}, // overlong
            {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
            {"\xF4\x90\x80\x80z", u"\uFFFD\uFFFD\uFFFD\uFFFDz"}, // above U+10FFFF
            {"\xFF\x80", u"\uFFFD\uFFFD"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utf8_to_utf16_lossy(c.utf8), c.utf16) << c.utf8;
    }
}

// Turns the outcome into a string that a table loop can compare. A successful conversion yields
// "converted", which differs from the expected error text; exceptions of other types pass through
// and fail the test.
std::string conversion_error(const std::function<void()> &convert) {
    try {
        convert();
    } catch (const std::range_error &error) {
        return error.what();
    }
    return "converted";
}

TEST(Utf, InvalidUtf8IsABadConversion) {
    // An overlong form spends more bytes than the code point needs: E0 9F BF decodes to U+07FF,
    // which fits in DF BF. ED A0 80 would decode to the surrogate D800, and F4 90 80 80 to 110000,
    // one past the last code point.
    const std::pair<const char *, std::string> cases[] = {
            {"overlong slash in two bytes", "\xC0\xAF"},
            {"overlong NUL in two bytes", "\xC0\x80"},
            {"overlong in three bytes", "\xE0\x80\xAF"},
            {"overlong in four bytes", "\xF0\x80\x80\xAF"},
            {"largest overlong of three bytes", "\xE0\x9F\xBF"},
            {"encoded high surrogate", "\xED\xA0\x80"},
            {"encoded low surrogate", "\xED\xBF\xBF"},
            {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80"},
            {"two-byte sequence cut short", "a\xC3"},
            {"three-byte sequence cut short", "\xE8\x80"},
            {"four-byte sequence cut short", "\xF0\x9F\x98"},
            {"cut short before an ASCII byte", "\xE8\x80z"},
            {"lone continuation byte", "\x80"},
            {"U+110000", "\xF4\x90\x80\x80"},
            {"five-byte form", "\xF8\x88\x80\x80\x80"},
            {"byte FF", "\xFF"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(conversion_error([&] { utf8_to_utf16(c.second); }), "bad conversion") << c.first;
    }
}

TEST(Utf, UnpairedSurrogatesAreABadConversion) {
    // A high surrogate counts only when a low one follows directly, so the right halves in the
    // wrong order fail as well.
    const std::pair<const char *, std::u16string> cases[] = {
            {"lone high surrogate", std::u16string(1, u'\xD800')},
            {"lone low surrogate", std::u16string(1, u'\xDFFF')},
            {"high surrogate before a letter", std::u16string(1, u'\xDBFF') + u"a"},
            {"low surrogate before a high one", std::u16string{u'\xDC00', u'\xD800'}},
            {"two high surrogates", std::u16string{u'\xD83D', u'\xD83D'}},
            {"high surrogate at the end", u"ab" + std::u16string(1, u'\xD83D')},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(conversion_error([&] { utf16_to_utf8(c.second); }), "bad conversion") << c.first;
    }
}

TEST(Utf, TheEdgesOfEachFormConvertBothWays) {
    // Neighbours on each side of a change in length: 7F and 80, 7FF and 800, FFFF and 10000. D7FF
    // and E000 enclose the surrogates, and 10FFFF is the last code point. The NUL is built by
    // count, since a string made from a literal would end before it and be empty.
    const std::pair<std::string, std::u16string> cases[] = {
            {std::string(1, '\0'), std::u16string(1, u'\0')},
            {"\x7F", u"\u007F"},
            {"\xC2\x80", u"\u0080"},
            {"\xDF\xBF", u"\u07FF"},
            {"\xE0\xA0\x80", u"\u0800"},
            {"\xED\x9F\xBF", u"\uD7FF"},
            {"\xEE\x80\x80", u"\uE000"},
            {"\xEF\xBF\xBF", u"\uFFFF"},
            {"\xF0\x90\x80\x80", u"\U00010000"},
            {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto &[utf8, utf16] : cases) {
        EXPECT_EQ(utf8_to_utf16(utf8), utf16) << utf16_to_utf8(utf16);
        EXPECT_EQ(utf16_to_utf8(utf16), utf8);
    }
}

// Runs of ASCII are converted a block at a time: whatever follows a run of any length, across
// the block's edge included, converts as it would on its own.
TEST(Utf, AnythingAfterARunOfAsciiConvertsAsOnItsOwn) {
    const std::pair<std::string, std::u16string> valid[] = {{"\xC3\xBC", u"\u00FC"}, {"\xE8\x80\x80", u"\u8000"},
            {"\xF0\x9F\x98\x80", u"\U0001F600"}};
    // Lengths 0 to 33 put the odd character before, on and after the multiples of 8, 16 and 32.
    for (size_t run = 0; run <= 33; ++run) {
        const std::string ascii(run, 'a');
        const std::u16string ascii16(run, u'a');
        for (const auto &[utf8, utf16] : valid) {
            EXPECT_EQ(utf8_to_utf16(ascii + utf8 + "z"), ascii16 + utf16 + u"z") << run;
            EXPECT_EQ(utf16_to_utf8(ascii16 + utf16 + u"z"), ascii + utf8 + "z") << run;
        }
        // The long tail leaves plenty of ASCII after the cut sequence, so the error must be
        // noticed even when more text is ready to convert.
        EXPECT_EQ(conversion_error([&] { utf8_to_utf16(ascii + "\xE8\x80" + "zzzzzzzzzzzzzzzz"); }), "bad conversion")
                << run;
        EXPECT_EQ(utf8_to_utf16_lossy(ascii + "\xFF" + "z"), ascii16 + u"\uFFFDz") << run;
        EXPECT_EQ(conversion_error([&] { utf16_to_utf8(ascii16 + u'\xD800' + u"zzzzzzzzzzzzzzzz"); }), "bad conversion")
                << run;
    }
}

TEST(Json, ParsesUtf16AndReadsNestedValues) {
    // One character outside ASCII and one that takes a surrogate pair, so both must survive the
    // way in and out again.
    Json json(std::u16string_view(u"{\"data\":[{\"login\":\"caf\u00e9 \U0001F600\",\"live\":true}]}"));
    EXPECT_EQ(json.at("data").size(), 1u);
    EXPECT_EQ(json.at("data").at(0).at("login").as_u16string(), u"caf\u00e9 \U0001F600");
    EXPECT_TRUE(json.at("data").at(0).at("live").as_bool());
}

// Syntax errors come through as the library's own type, unlike read errors and excess depth. Empty
// text, trailing text after a value and comments all count as syntax errors.
TEST(Json, ParseErrorsAreTheLibrarysOwn) {
    for (std::u16string_view text : {u"", u"{", u"{} x", u"// c\n{}"}) {
        EXPECT_THROW(Json{text}, nlohmann::json::parse_error) << utf16_to_utf8(text);
    }
}

// Repeats the opening, puts the inner text once, then repeats the closing: two levels of brackets
// around 1 give [[1]]. With an empty closing it makes a row of siblings instead.
std::u16string nested(size_t levels, std::u16string_view open, std::u16string_view inner, std::u16string_view close) {
    std::u16string text;
    for (size_t level = 0; level < levels; ++level) {
        text += open;
    }
    text += inner;
    for (size_t level = 0; level < levels; ++level) {
        text += close;
    }
    return text;
}

TEST(Json, NestingStopsPastSixtyFourLevels) {
    struct NestingCase {
        const char *name;
        std::u16string text;
        bool parses;
    };
    // The limit itself is allowed and one more is not. With 64 as the limit, the mixed case opens
    // 33 pairs, or 66 levels, before its inner array. The siblings open 131 brackets in all but
    // are never more than three deep, so a counter that did not go down at a closing bracket would
    // refuse them.
    const NestingCase cases[] = {
            {"arrays at the limit", nested(max_json_depth, u"[", u"1", u"]"), true},
            {"arrays past it", nested(max_json_depth + 1, u"[", u"1", u"]"), false},
            {"objects past it", nested(max_json_depth + 1, u"{\"a\":", u"1", u"}"), false},
            {"mixed past it", nested(max_json_depth / 2 + 1, u"[{\"a\":", u"[]", u"}]"), false},
            // Unclosed, so only the depth could stop it before the end of the text.
            {"a pile of openings", std::u16string(1000000, u'['), false},
            {"siblings do not add up", u"[" + nested(max_json_depth, u"[[1]],", u"[[1]]", u"") + u"]", true},
    };
    for (const NestingCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.parses) {
            EXPECT_NO_THROW(Json{std::u16string_view(c.text)});
        } else {
            try {
                Json json{std::u16string_view(c.text)};
                // Does not return, so the remaining cases still run.
                ADD_FAILURE() << "parsed";
            } catch (const JsonTooDeepError &error) {
                // The text spells out 64, so it has to change together with max_json_depth.
                EXPECT_STREQ(error.what(), "JSON nested deeper than 64 levels");
            }
        }
    }
}

// The keys come out sorted, so "list" precedes "title" although it was set later. The accented
// letter is written as itself and not as an escape, and there are no spaces between tokens.
TEST(Json, WritesCompactUtf8) {
    Json json;
    json.set("title", "caf\u00e9 time");
    json.set("list", nlohmann::json::array({1, 2}));
    EXPECT_EQ(json.to_u16string(), u"{\"list\":[1,2],\"title\":\"caf\u00e9 time\"}");
    EXPECT_EQ(Json::string(u"a\"b").to_u16string(), u"\"a\\\"b\"");
    Json not_an_object(std::u16string_view(u"[1]"));
    // Setting a key turns the empty value above into an object, but on an array the library's
    // type_error comes through.
    EXPECT_THROW(not_an_object.set("x", 1), nlohmann::json::type_error);
}

TEST(Json, InvalidUtf8IsABadConversion) {
    // The byte is put straight into a library value, bypassing the parser, so the fault appears
    // only when the string is read out as UTF-16.
    Json json(nlohmann::json(std::string("\xff")));
    try {
        json.as_u16string();
        FAIL() << "no error";
    } catch (const std::range_error &error) {
        EXPECT_STREQ(error.what(), "bad conversion");
    }
}

} // namespace
} // namespace GlimraSDK
