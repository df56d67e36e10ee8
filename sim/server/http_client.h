#pragma once

#include <chrono>
#include <map>
#include <string>

namespace GlimraSim {

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// One HTTP/1.1 exchange with 127.0.0.1:`port`. Throws std::runtime_error
// when nothing answers within `deadline`.
HttpAnswer http_exchange(unsigned short port, const std::string &method, const std::string &target,
        const std::string &body = "", const std::map<std::string, std::string> &headers = {},
        std::chrono::milliseconds deadline = std::chrono::seconds(5));

} // namespace GlimraSim
