#pragma once

#include <map>
#include <string>

namespace GlimraTest {

// One HTTP exchange as the simulated service sees it, whatever carried it.
struct ServiceRequest {
    std::string method;
    std::string url;
    // Header names as sent: "Client-Id", "Authorization", "Content-Type".
    std::map<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string &name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

struct ServiceResponse {
    int status = 200;
    std::string body;
};

// The parts of a URL the service routes on.
struct ParsedUrl {
    std::string host;
    std::string path;
    // Decoded; repeated keys keep their order.
    std::multimap<std::string, std::string> query;
};

ParsedUrl parse_url(const std::string &url);
std::multimap<std::string, std::string> parse_form(const std::string &encoded);
std::string first_value(const std::multimap<std::string, std::string> &values, const std::string &key);

} // namespace GlimraTest
