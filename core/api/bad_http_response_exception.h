#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "glimra/pal/platform_abstraction_layer.h"

namespace GlimraSDK {

class BadHttpResponseException : public std::exception {
public:
    BadHttpResponseException(std::string message, int64_t status) :
            message_(std::move(message)),
            status_(status) {}

    // The text comes from the error body the service sent.
    static BadHttpResponseException from_result(const WebRequestResult &result);

    const char *what() const noexcept override { return message_.c_str(); }
    // The status the error body names, or -1 when it names none.
    int64_t status() const { return status_; }

private:
    std::string message_;
    int64_t status_;
};

} // namespace GlimraSDK
