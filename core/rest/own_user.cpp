#include "api/catch_resolve_result.h"
#include "api/endpoints.h"
#include "api/glimra_sdk_api_impl.h"
#include "rest/query_parameters.h"

namespace GlimraSDK {

namespace {

constexpr int32_t own_user_retry_ms = 1000;

UserInfo read_user(JsonBase &user) {
    UserInfo info;
    info.channel_id = user.at("id").as_u16string();
    info.login_name = user.at("login").as_u16string();
    info.display_name = user.at("display_name").as_u16string();
    info.user_type = user.at("type").as_u16string();
    info.broadcaster_type = user.at("broadcaster_type").as_u16string();
    info.description = user.at("description").as_u16string();
    info.profile_image_url = user.at("profile_image_url").as_u16string();
    info.offline_image_url = user.at("offline_image_url").as_u16string();
    info.view_count = user.at("view_count").as_int();
    info.created_at = user.at("created_at").as_u16string();
    // Only tokens allowed to read the address get it.
    try {
        info.email = user.at("email").as_u16string();
    } catch (const JsonMissingKeyError &) {
    }
    return info;
}

} // namespace

void GlimraSDKApiImpl::request_user(std::u16string_view login, std::u16string_view id,
        std::function<void(UserInfo)> on_user, Reject reject) {
    Lock lock(api_lock_);
    // Without a query the service answers with the token's own user.
    std::u16string path = u"/novra/users";
    if (!login.empty()) {
        append_parameter(path, u'?', u"login", login);
    } else if (!id.empty()) {
        append_parameter(path, u'?', u"id", id);
    }
    run_logged_in_call(std::make_shared<LoggedInApiCall>(Endpoints::api_url(path)),
            [on_user = std::move(on_user)](const WebRequestResult &result) {
                Json answer(text_of(result.body));
                JsonRef user = answer.at("data").at(size_t{0});
                on_user(read_user(user));
            },
            std::move(reject));
}

void GlimraSDKApiImpl::get_user_info_by_id(std::u16string_view id, Resolve<UserInfo> resolve, Reject reject) {
    Lock lock(api_lock_);
    request_user(std::u16string_view(), id, CatchResolveResult<UserInfo>(std::move(resolve), reject),
            reject);
}

void GlimraSDKApiImpl::get_user_info_by_login_name(std::u16string_view login, Resolve<UserInfo> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    request_user(login, std::u16string_view(), CatchResolveResult<UserInfo>(std::move(resolve), reject),
            reject);
}

void GlimraSDKApiImpl::get_my_user_info(Resolve<UserInfo> resolve, Reject reject) {
    Lock lock(api_lock_);
    rest_.own_user.when_ready(CatchResolveResult<UserInfo>(std::move(resolve), std::move(reject)));
}

void GlimraSDKApiImpl::when_own_user_ready(std::function<void(const UserInfo &)> callback) {
    Lock lock(api_lock_);
    rest_.own_user.when_ready(std::move(callback));
}

void GlimraSDKApiImpl::with_own_user(std::function<void(const UserInfo &)> step, Reject reject) {
    // A throw here would otherwise break the slot's set() for every later waiter.
    when_own_user_ready([step = std::move(step), reject = std::move(reject)](const UserInfo &user) {
        try {
            step(user);
        } catch (const std::exception &error) {
            reject(error);
        }
    });
}

void GlimraSDKApiImpl::start_own_user_fetch() {
    Lock lock(api_lock_);
    fetch_own_user(rest_.login_generation);
}

void GlimraSDKApiImpl::fetch_own_user(uint64_t generation) {
    Lock lock(api_lock_);
    if (generation != rest_.login_generation) {
        return;
    }
    request_user(std::u16string_view(), std::u16string_view(),
            [this, generation](UserInfo user) {
                Lock lock(api_lock_);
                // An answer for a login that was forgotten meanwhile.
                if (generation != rest_.login_generation) {
                    return;
                }
                rest_.own_user.set(std::move(user));
            },
            [this, generation](const std::exception &error) {
                Lock lock(api_lock_);
                if (generation != rest_.login_generation) {
                    return;
                }
                auto self = shared_from_this();
                platform_->delayed_call(own_user_retry_ms, [self, generation] { self->fetch_own_user(generation); },
                        [](const std::exception &) {});
                log(2, "Error fetching user info: %s", std::string(error.what()));
            });
}

void GlimraSDKApiImpl::on_user_update(JsonBase &) {
    start_own_user_fetch();
}

void GlimraSDKApiImpl::forget_rest_state_of_login() {
    Lock lock(api_lock_);
    ++rest_.login_generation;
    rest_.own_user.clear();
    rest_.own_stream.clear();
    rest_.existing_rewards.reset();
    // Waits in the pipeline for the next login.
    fetch_own_user(rest_.login_generation);
}

} // namespace GlimraSDK
