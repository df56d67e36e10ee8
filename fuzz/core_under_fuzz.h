#pragma once

// A core over the fake platform with the simulated service answering, as the core tests use it,
// torn down the way a host does it: platform layer shut down first, then the core released.

#include <memory>
#include <string>

#include "api/glimra_sdk_api_impl.h"
#include "fake_platform/fake_platform.h"
#include "fake_platform/serve_simulated_service.h"
#include "fuzz_support.h"
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraFuzz {

inline const std::u16string current_credentials = u"glimra-glimrasdk-authorization.json";
inline const std::u16string legacy_credentials = u"glimra-v27-authorization.json";

struct CoreUnderFuzz {
    CoreUnderFuzz() {
        service.register_client("fuzz-client");
        service.add_user({{"id", "1001"}, {"login", "streamer"}, {"display_name", "Streamer"}});
        GlimraTest::serve_simulated_service(*platform, service);
    }
    CoreUnderFuzz(const CoreUnderFuzz &) = delete;
    CoreUnderFuzz &operator=(const CoreUnderFuzz &) = delete;

    ~CoreUnderFuzz() {
        platform->shut_down();
        std::weak_ptr<GlimraSDK::GlimraSDKApiImpl> weak = api;
        api.reset();
        require(weak.expired(), "the core is freed once its platform layer is shut down");
    }

    // A login from an earlier run; the service knows its tokens as access-1 and refresh-1.
    void store_login() {
        platform->files[current_credentials].content =
                GlimraSDK::utf8_to_utf16(service.issue_token_answer("1001", {"user:read"}));
    }

    void start() {
        api = std::dynamic_pointer_cast<GlimraSDK::GlimraSDKApiImpl>(
                GlimraSDK::GlimraSDKApi::create(platform, u"fuzz-client", false));
        platform->run_until_idle();
    }

    std::shared_ptr<GlimraTest::FakePlatform> platform = std::make_shared<GlimraTest::FakePlatform>();
    GlimraTest::SimulatedGlimraService service;
    std::shared_ptr<GlimraSDK::GlimraSDKApiImpl> api;
};

} // namespace GlimraFuzz
