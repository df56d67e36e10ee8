#include "json/json.h"

#include "glimra/json/utf.h"

namespace GlimraSDK {

namespace {

// The library's own document builder, stopped before it nests deeper than any answer of the
// service: each level costs memory and later recursion, so a hostile text cannot pile them up.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    explicit DepthLimitedBuilder(nlohmann::json &root) :
            json_sax_dom_parser(root) {}

    bool start_object(std::size_t size) {
        enter();
        return json_sax_dom_parser::start_object(size);
    }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t size) {
        enter();
        return json_sax_dom_parser::start_array(size);
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

private:
    void enter() {
        if (++depth_ > max_json_depth) {
            throw JsonTooDeepError();
        }
    }

    size_t depth_ = 0;
};

// A buffer that grew for one large text is given back rather than kept for the thread's life.
constexpr size_t kept_utf8_capacity = size_t{256} * 1024;

class ReusedUtf8 {
public:
    explicit ReusedUtf8(std::string &buffer) :
            buffer_(buffer) {}
    ReusedUtf8(const ReusedUtf8 &) = delete;
    ReusedUtf8 &operator=(const ReusedUtf8 &) = delete;
    ~ReusedUtf8() {
        if (buffer_.capacity() > kept_utf8_capacity) {
            std::string().swap(buffer_);
        }
    }

private:
    std::string &buffer_;
};

// One pass into UTF-8 and a parse of that is faster than the library's reading of UTF-16, and the
// conversion refuses an unpaired surrogate, which the library would join with what follows it.
// The UTF-8 text lives only during the parse, so each thread keeps one buffer for it instead of
// allocating (and, for large answers, consolidating the heap) per text.
nlohmann::json parse_utf16(std::u16string_view text) {
    thread_local std::string utf8;
    const ReusedUtf8 release_if_large(utf8);
    utf16_to_utf8(text, utf8);
    nlohmann::json document;
    DepthLimitedBuilder builder(document);
    nlohmann::json::sax_parse(utf8, &builder);
    return document;
}

// Every double in [-2^63, 2^63) truncates to an int64_t; others (NaN included) do not.
bool fits_int64(double number) {
    return number >= -0x1p63 && number < 0x1p63;
}

} // namespace

JsonMissingKeyError::JsonMissingKeyError(std::string_view key) :
        std::out_of_range("Missing JSON key: " + std::string(key)) {}

JsonBadValueError::JsonBadValueError(const std::string &expected_type) :
        std::runtime_error("JSON value is not the desired type: " + expected_type) {}

JsonTooDeepError::JsonTooDeepError() :
        std::runtime_error("JSON nested deeper than " + std::to_string(max_json_depth) + " levels") {}

JsonRef JsonBase::at(std::string_view key) {
    auto &json = value();
    if (!json.is_object()) {
        throw JsonMissingKeyError(key);
    }
    auto found = json.find(key);
    if (found == json.end()) {
        throw JsonMissingKeyError(key);
    }
    return JsonRef(*found);
}

JsonRef JsonBase::at(size_t position) {
    auto &json = value();
    if (!json.is_array() || position >= json.size()) {
        throw JsonMissingKeyError(std::to_string(position));
    }
    return JsonRef(json[position]);
}

size_t JsonBase::size() const {
    const auto &json = value();
    if (!json.is_array()) {
        throw JsonBadValueError("array");
    }
    return json.size();
}

std::string_view JsonBase::as_string_view() const {
    const auto *string = value().get_ptr<const std::string *>();
    if (string == nullptr) {
        throw JsonBadValueError("string");
    }
    return *string;
}

std::u16string JsonBase::as_u16string() const {
    return utf8_to_utf16(as_string_view());
}

int64_t JsonBase::as_int() const {
    const auto &json = value();
    switch (json.type()) {
        case nlohmann::json::value_t::number_integer:
            return json.get<int64_t>();
        case nlohmann::json::value_t::number_unsigned:
            return static_cast<int64_t>(json.get<uint64_t>());
        case nlohmann::json::value_t::number_float: {
            const double number = json.get<double>();
            if (!fits_int64(number)) {
                throw JsonBadValueError("int");
            }
            return static_cast<int64_t>(number);
        }
        default:
            throw JsonBadValueError("int");
    }
}

std::vector<std::u16string> JsonBase::as_u16string_list() {
    std::vector<std::u16string> strings;
    for_each_element([&](JsonRef &element) { strings.push_back(element.as_u16string()); });
    return strings;
}

std::u16string JsonBase::read_nullable_u16string(std::string_view key) {
    JsonRef member = at(key);
    return member.value().is_null() ? std::u16string() : member.as_u16string();
}

std::optional<std::u16string> JsonBase::read_optional_u16string(std::string_view key) const {
    const auto &json = value();
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto found = json.find(key);
    if (found == json.end()) {
        return std::nullopt;
    }
    const auto *string = found->get_ptr<const std::string *>();
    if (string == nullptr) {
        throw JsonBadValueError("string");
    }
    return utf8_to_utf16(*string);
}

bool JsonBase::as_bool() const {
    const auto &json = value();
    if (!json.is_boolean()) {
        throw JsonBadValueError("bool");
    }
    return json.get<bool>();
}

Json::Json(std::u16string_view text) :
        value_(parse_utf16(text)) {}

Json Json::string(const std::u16string &text) {
    return Json(nlohmann::json(utf16_to_utf8(text)));
}

void Json::set(const std::string &key, nlohmann::json value) {
    value_[key] = std::move(value);
}

std::u16string Json::to_u16string() const {
    return utf8_to_utf16(value_.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
}

} // namespace GlimraSDK
