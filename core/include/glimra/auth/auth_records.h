/*
 * Carries a login through its stages: the status, the code to show the user, and the tokens and
 * scopes it ends with.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GlimraSDK {

enum class AuthStatus : uint8_t {
    LoggedOut = 0,
    Loading = 1,
    WaitingForCode = 2,
    LoggedIn = 3,
};

struct AuthState {
    // A fresh record reads Loading, although LoggedOut is the zero value.
    AuthStatus status = AuthStatus::Loading;
    std::vector<std::u16string> scopes;
};

struct AuthenticationInfo {
    std::u16string uri;
    std::u16string user_code;
};

// Copying this into a plain AuthenticationInfo slices off device_code and interval, leaving just
// the address and the user code.
struct AuthenticationInfoInternal : AuthenticationInfo {
    std::u16string device_code;
    int32_t interval = 0;
};

struct AuthorizationResult {
    std::u16string access_token;
    std::u16string refresh_token;
    std::vector<std::u16string> scopes;
};

} // namespace GlimraSDK
