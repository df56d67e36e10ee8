#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace GlimraSDK {

class JsonMissingKeyError : public std::out_of_range {
public:
    explicit JsonMissingKeyError(const std::string &key);
};

class JsonBadValueError : public std::runtime_error {
public:
    explicit JsonBadValueError(const std::string &expected_type);
};

class JsonRef;

// Reads that raise only JsonMissingKeyError or JsonBadValueError, so response
// handlers can chain lookups and let any problem travel to their failure path.
class JsonBase {
public:
    virtual ~JsonBase() = default;
    virtual nlohmann::json &value() = 0;
    const nlohmann::json &value() const { return const_cast<JsonBase *>(this)->value(); }

    JsonRef at(const std::string &key);
    JsonRef at(size_t position);
    size_t size() const;
    std::string_view as_string_view() const;
    std::u16string as_u16string() const;
    int64_t as_int() const;
    bool as_bool() const;

    // Calls visit(JsonRef &) with each array element in order; a non-array
    // throws JsonBadValueError "array". What visit throws ends the walk.
    template <class Visit>
    void for_each_element(Visit visit);
    // An array of strings.
    std::vector<std::u16string> as_u16string_list();
};

class Json : public JsonBase {
public:
    Json() = default;
    explicit Json(std::u16string_view text);
    // A string value, not parsed text.
    static Json string(const std::u16string &text);
    explicit Json(nlohmann::json value) : value_(std::move(value)) {}

    nlohmann::json &value() override { return value_; }
    using JsonBase::value;

    void set(const std::string &key, nlohmann::json value);
    std::u16string to_u16string() const;

private:
    nlohmann::json value_;
};

class JsonRef : public JsonBase {
public:
    explicit JsonRef(nlohmann::json &value) : value_(&value) {}

    nlohmann::json &value() override { return *value_; }
    using JsonBase::value;

private:
    nlohmann::json *value_;
};

template <class Visit>
void JsonBase::for_each_element(Visit visit) {
    const size_t count = size();
    for (size_t i = 0; i < count; ++i) {
        JsonRef element = at(i);
        visit(element);
    }
}

} // namespace GlimraSDK
