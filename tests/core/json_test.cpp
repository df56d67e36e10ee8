#include <functional>

#include <gtest/gtest.h>

#include "json/json.h"
#include "json/utf.h"

namespace GlimraSDK {
namespace {

struct ReadCase {
    const char *name;
    std::u16string text;
    std::function<void(Json &)> read;
    std::string expected_error;
};

class JsonReadErrors : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonReadErrors, RaiseOnlyTheTwoErrorTypesWithTheirTexts) {
    const ReadCase &c = GetParam();
    Json json{std::u16string_view(c.text)};
    try {
        c.read(json);
        FAIL() << "no error";
    } catch (const JsonMissingKeyError &error) {
        EXPECT_EQ(error.what(), c.expected_error);
    } catch (const JsonBadValueError &error) {
        EXPECT_EQ(error.what(), c.expected_error);
    }
}

INSTANTIATE_TEST_SUITE_P(Json, JsonReadErrors,
        ::testing::Values(ReadCase{"KeyOnNull", u"null", [](Json &j) { j.at("x"); }, "Missing JSON key: x"},
                ReadCase{"KeyOnArray", u"[1]", [](Json &j) { j.at("x"); }, "Missing JSON key: x"},
                ReadCase{"MissingKey", u"{\"a\":1}", [](Json &j) { j.at("b"); }, "Missing JSON key: b"},
                ReadCase{"PositionInEmptyArray", u"[]", [](Json &j) { j.at(0); }, "Missing JSON key: 0"},
                ReadCase{"PositionOnObject", u"{\"a\":1}", [](Json &j) { j.at(3); }, "Missing JSON key: 3"},
                ReadCase{"NestedMissing", u"{\"data\":[{}]}", [](Json &j) { j.at("data").at(0).at("login"); },
                        "Missing JSON key: login"},
                ReadCase{"SizeOfObject", u"{}", [](Json &j) { j.size(); },
                        "JSON value is not the desired type: array"},
                ReadCase{"StringOfNull", u"null", [](Json &j) { j.as_string_view(); },
                        "JSON value is not the desired type: string"},
                ReadCase{"U16StringOfNumber", u"3", [](Json &j) { j.as_u16string(); },
                        "JSON value is not the desired type: string"},
                ReadCase{"IntOfString", u"\"3\"", [](Json &j) { j.as_int(); },
                        "JSON value is not the desired type: int"},
                ReadCase{"BoolOfNumber", u"1", [](Json &j) { j.as_bool(); },
                        "JSON value is not the desired type: bool"}),
        [](const auto &info) { return info.param.name; });

TEST(Json, IntegersAreTruncatedOrReinterpreted) {
    EXPECT_EQ(Json(std::u16string_view(u"3.9")).as_int(), 3);
    EXPECT_EQ(Json(std::u16string_view(u"-3.9")).as_int(), -3);
    EXPECT_EQ(Json(std::u16string_view(u"-42")).as_int(), -42);
    EXPECT_EQ(Json(std::u16string_view(u"18446744073709551615")).as_int(), -1);
}

TEST(Json, ParsesUtf16AndReadsNestedValues) {
    Json json(std::u16string_view(u"{\"data\":[{\"login\":\"caf\u00e9 \U0001F600\",\"live\":true}]}"));
    EXPECT_EQ(json.at("data").size(), 1u);
    EXPECT_EQ(json.at("data").at(0).at("login").as_u16string(), u"caf\u00e9 \U0001F600");
    EXPECT_TRUE(json.at("data").at(0).at("live").as_bool());
}

TEST(Json, ParseErrorsAreTheLibrarysOwn) {
    for (std::u16string_view text : {u"", u"{", u"{} x", u"// c\n{}"}) {
        EXPECT_THROW(Json{text}, nlohmann::json::parse_error) << utf16_to_utf8(text);
    }
}

TEST(Json, WritesCompactUtf8) {
    Json json;
    json.set("title", "caf\u00e9 time");
    json.set("list", nlohmann::json::array({1, 2}));
    EXPECT_EQ(json.to_u16string(), u"{\"list\":[1,2],\"title\":\"caf\u00e9 time\"}");
    EXPECT_EQ(Json::string(u"a\"b").to_u16string(), u"\"a\\\"b\"");
    Json not_an_object(std::u16string_view(u"[1]"));
    EXPECT_THROW(not_an_object.set("x", 1), nlohmann::json::type_error);
}

TEST(Json, InvalidUtf8IsABadConversion) {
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
