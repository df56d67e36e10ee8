#include "api/glimra_sdk_api_impl.h"

#include "json/utf.h"

namespace GlimraSDK {

std::shared_ptr<GlimraSDKApi> GlimraSDKApi::create(std::shared_ptr<PAL::PlatformAbstractionLayer> platform,
        std::u16string_view client_id, bool use_relayo_proxy) {
    auto api = std::make_shared<GlimraSDKApiImpl>(std::move(platform), client_id, use_relayo_proxy);
    api->initialize();
    return api;
}

GlimraSDKApiImpl::GlimraSDKApiImpl(std::shared_ptr<PAL::PlatformAbstractionLayer> platform,
        std::u16string_view client_id, bool use_relayo_proxy) :
        platform_(std::move(platform)), client_id_(client_id), use_relayo_proxy_(use_relayo_proxy) {}

void GlimraSDKApiImpl::initialize() {
    Lock lock(api_lock_);
    if (startup_slot_.has_value()) {
        return;
    }
    log(0, "Initializing with client id %s", utf16_to_utf8(client_id_));
    load_credentials();
    acquire_builtin_subscriptions();
    start_event_session();
}

void GlimraSDKApiImpl::prepare_shutdown(Resolve<VoidResult> resolve, Reject reject) {
    IGlimraSDKApiCommon &api = *this;
    api.replace_custom_rewards(CustomRewardList{}, std::move(resolve), std::move(reject));
}

std::shared_ptr<GlimraSDKApi> GlimraSDKApiImpl::shared_api() {
    return shared_from_this();
}

void GlimraSDKApiImpl::refresh_access_token(std::function<void(std::u16string_view)> resolve) {
    Lock lock(api_lock_);
    refresh_tokens();
    authorization_slot_.when_ready(
            [resolve = std::move(resolve)](const AuthorizationResult &tokens) { resolve(tokens.access_token); });
}

void GlimraSDKApiImpl::set_client_id(std::u16string_view client_id) {
    Lock lock(api_lock_);
    client_id_ = client_id;
}

void GlimraSDKApiImpl::log_text(uint8_t level, const std::string &text) {
    // Log lines quote what peers sent, so they must get through whatever bytes they hold.
    platform_->log(level, utf8_to_utf16_lossy(text), [] {}, [](const std::exception &) {});
}

} // namespace GlimraSDK
