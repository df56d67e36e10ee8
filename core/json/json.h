#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace GlimraSDK {

class JsonMissingKeyError : public std::out_of_range {
public:
    explicit JsonMissingKeyError(std::string_view key);
};

class JsonBadValueError : public std::runtime_error {
public:
    explicit JsonBadValueError(const std::string &expected_type);
};

// Far above any answer of the service.
inline constexpr size_t max_json_depth = 64;

// Parsing stops at the first object or array past max_json_depth.
class JsonTooDeepError : public std::runtime_error {
public:
    JsonTooDeepError();
};

class JsonRef;

// Reads that raise only JsonMissingKeyError or JsonBadValueError, so response
// handlers can chain lookups and let any problem travel to their failure path.
class JsonBase {
public:
    virtual ~JsonBase() = default;
    virtual nlohmann::json &value() = 0;
    virtual const nlohmann::json &value() const = 0;

    JsonRef at(std::string_view key);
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
    // A member that must be present and may be null, read as empty.
    std::u16string read_nullable_u16string(std::string_view key);
    // A member that may be absent; present, it must be a string.
    std::optional<std::u16string> read_optional_u16string(std::string_view key) const;
};

class Json : public JsonBase {
public:
    // nlohmann's construction of a null value does not throw; the check cannot see through it.
    Json() = default; // NOLINT(bugprone-exception-escape)
    explicit Json(std::u16string_view text);
    // A string value, not parsed text.
    static Json string(const std::u16string &text);
    explicit Json(nlohmann::json value) :
            value_(std::move(value)) {}

    nlohmann::json &value() override { return value_; }
    const nlohmann::json &value() const override { return value_; }

    void set(const std::string &key, nlohmann::json value);
    std::u16string to_u16string() const;

private:
    nlohmann::json value_;
};

class JsonRef : public JsonBase {
public:
    explicit JsonRef(nlohmann::json &value) :
            value_(&value) {}

    nlohmann::json &value() override { return *value_; }
    const nlohmann::json &value() const override { return *value_; }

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

// For tolerant readers: runs read and reports whether it got to the end. A missing key, text that
// is not JSON, and the runtime errors of reading (a mistyped or unknown value, text not valid in its
// encoding) end it quietly, keeping whatever it stored before; anything else, such as running out
// of memory, passes on.
template <class Read>
bool read_until_first_error(Read read) {
    try {
        read();
        return true;
    } catch (const JsonMissingKeyError &) {
    } catch (const nlohmann::json::exception &) {
    } catch (const std::runtime_error &) {
    }
    return false;
}

} // namespace GlimraSDK
