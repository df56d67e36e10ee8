#pragma once

#include <exception>
#include <stdexcept>
#include <utility>

#include "glimra/pal/platform_abstraction_layer.h"

namespace GlimraSDK::PAL {

// Runs a failure callback; whatever it throws stays here.
inline void report_failure(const FailureCallback &on_failure, const std::exception &error) noexcept {
    try {
        if (on_failure) {
            on_failure(error);
        }
    } catch (...) {
    }
}

// Runs a success callback the way every platform layer must: what it throws
// goes to the failure callback of the same operation.
template <class Success, class... Args>
void deliver_success(Success &on_success, const FailureCallback &on_failure, Args &&...args) noexcept {
    try {
        if (on_success) {
            on_success(std::forward<Args>(args)...);
        }
    } catch (const std::exception &error) {
        report_failure(on_failure, error);
    } catch (...) {
        report_failure(on_failure, std::runtime_error("unknown exception"));
    }
}

} // namespace GlimraSDK::PAL
