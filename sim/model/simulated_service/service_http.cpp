/*
 * Turns request URLs and form-encoded text into the parts the simulated service routes on.
 * parse_url cuts out host, path and query, and parse_form splits the query into decoded pairs.
 * Nothing here keeps state or reports errors: malformed input passes through as text.
 */
#include "simulated_service/service_http.h"

namespace GlimraTest {

namespace {

// Returns -1 for a non-hex character, so decode can test both digits before combining them.
int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

std::string decode(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                hex_value(text[i + 2]) >= 0) {
            // Reached only with two hex digits present; otherwise the percent sign is kept as it
            // stands. For %2F this gives 2 * 16 + 15 = 47, a slash.
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

std::multimap<std::string, std::string> parse_form(const std::string &encoded) {
    std::multimap<std::string, std::string> values;
    size_t start = 0;
    while (start < encoded.size()) {
        size_t end = encoded.find('&', start);
        if (end == std::string::npos) {
            end = encoded.size();
        }
        const std::string pair = encoded.substr(start, end - start);
        if (!pair.empty()) {
            // Splitting happens before decoding, so an encoded & or = stays inside its value. Only
            // the first = separates: k=a=b gives k the value a=b.
            const size_t equals = pair.find('=');
            if (equals == std::string::npos) {
                values.emplace(decode(pair), std::string());
            } else {
                values.emplace(decode(pair.substr(0, equals)), decode(pair.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return values;
}

ParsedUrl parse_url(const std::string &url) {
    ParsedUrl parsed;
    size_t rest = url.find("://");
    rest = rest == std::string::npos ? 0 : rest + 3;
    const size_t path_start = url.find('/', rest);
    const std::string authority =
            url.substr(rest, path_start == std::string::npos ? std::string::npos : path_start - rest);
    parsed.host = authority.substr(0, authority.find(':'));
    if (path_start == std::string::npos) {
        parsed.path = "/";
        return parsed;
    }
    const size_t query_start = url.find('?', path_start);
    parsed.path =
            url.substr(path_start, query_start == std::string::npos ? std::string::npos : query_start - path_start);
    if (query_start != std::string::npos) {
        parsed.query = parse_form(url.substr(query_start + 1));
    }
    return parsed;
}

// A missing key and a key with an empty value both give an empty string.
std::string first_value(const std::multimap<std::string, std::string> &values, const std::string &key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

} // namespace GlimraTest
