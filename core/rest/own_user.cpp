/*
 * Looks up users by id or login name and keeps the logged-in user in own_user_, a slot other
 * operations wait on through with_own_user. Lookups go through request_user, which builds the
 * path, queues the call and hands the first entry of the answer to a callback. fetch_own_user
 * fills the slot and, on failure, tries again after a backoff delay. login_generation_ ties a
 * fetch to one login and is read and raised under the life_ mutex.
 */
#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "rest/own_channel.h"
#include "rest/query_parameters.h"

namespace GlimraSDK {

namespace {

// email is the one field read as optional; it comes out as an empty string when the answer lacks
// it.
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
    info.email = user.read_optional_u16string("email").value_or(std::u16string());
    return info;
}

} // namespace

OwnChannel::OwnChannel(Lifeline &life, PAL::PlatformAbstractionLayer &platform, const Log &log,
        LoggedInPipeline &pipeline) :
        life_(life),
        platform_(platform),
        log_(log),
        pipeline_(pipeline) {}

// login wins when both are given, and both empty is how fetch_own_user asks for its user. An empty
// id passed to get_user_info_by_id therefore yields the token's own user too. Callers already hold
// the life_ mutex, so it must allow a second lock by the same thread.
void OwnChannel::request_user(std::u16string_view login, std::u16string_view id, std::function<void(UserInfo)> on_user,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // Without a query the service answers with the token's own user.
    std::u16string path(Endpoints::Paths::users);
    if (!login.empty()) {
        append_parameter(path, u'?', u"login", login);
    } else if (!id.empty()) {
        append_parameter(path, u'?', u"id", id);
    }
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(path)),
            [on_user = std::move(on_user)](const WebRequestResult &result) {
                Json answer(text_of(result.body));
                JsonRef user = answer.at("data").at(size_t{0});
                on_user(read_user(user));
            },
            std::move(reject));
}

void OwnChannel::get_user_info_by_id(std::u16string_view id, Resolve<UserInfo> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    request_user(std::u16string_view(), id, CatchResolveResult<UserInfo>(std::move(resolve), reject), reject);
}

void OwnChannel::get_user_info_by_login_name(std::u16string_view login, Resolve<UserInfo> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    request_user(login, std::u16string_view(), CatchResolveResult<UserInfo>(std::move(resolve), reject), reject);
}

// Starts no request of its own: the callback waits on own_user_, and a failed fetch is logged and
// retried, not passed to this reject.
void OwnChannel::get_my_user_info(Resolve<UserInfo> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    own_user_.when_ready(CatchResolveResult<UserInfo>(std::move(resolve), std::move(reject)));
}

void OwnChannel::when_own_user_ready(std::function<void(const UserInfo &)> callback) {
    Lifeline::Lock lock(life_.mutex());
    own_user_.when_ready(std::move(callback));
}

// Catches only what step throws while it runs. A step that queues a request must give the pipeline
// its own reject.
void OwnChannel::with_own_user(std::function<void(const UserInfo &)> step, Reject reject) {
    // A throw here would otherwise break the slot's set() for every later waiter.
    when_own_user_ready([step = std::move(step), reject = std::move(reject)](const UserInfo &user) {
        try {
            step(user);
        } catch (const std::exception &error) {
            reject(error);
        }
    });
}

void OwnChannel::start_own_user_fetch() {
    Lifeline::Lock lock(life_.mutex());
    fetch_own_user(login_generation_);
}

// Example: a fetch starts with generation 3, then forget_login raises the number to 4. A late
// answer, a late error or a retry already scheduled still carries 3 and returns without filling
// the slot or scheduling more.
void OwnChannel::fetch_own_user(uint64_t generation) {
    Lifeline::Lock lock(life_.mutex());
    if (generation != login_generation_) {
        return;
    }
    request_user(
            std::u16string_view(), std::u16string_view(),
            [this, generation](UserInfo user) {
                Lifeline::Lock lock(life_.mutex());
                // An answer for a login that was forgotten meanwhile.
                if (generation != login_generation_) {
                    return;
                }
                own_user_backoff_.reset();
                own_user_.set(std::move(user));
            },
            [this, generation](const std::exception &error) {
                Lifeline::Lock lock(life_.mutex());
                if (generation != login_generation_) {
                    return;
                }
                platform_.delayed_call(own_user_backoff_.next_delay_ms(),
                        life_.guard([this, generation] { fetch_own_user(generation); }), [](const std::exception &) {});
                log_.write(LogLevel::Warning, "Error fetching user info: %s", std::string(error.what()));
            });
}

void OwnChannel::on_user_update(JsonBase &) {
    start_own_user_fetch();
}

void OwnChannel::forget_login() {
    Lifeline::Lock lock(life_.mutex());
    // Raised before the new fetch so that the fetch carries the new number, and under the same
    // lock as the clearing, so no old answer lands in between.
    ++login_generation_;
    own_user_.clear();
    own_stream_.clear();
    // Waits in the pipeline for the next login.
    fetch_own_user(login_generation_);
}

// The generation stays the same, so a fetch already under way can still fill own_user_ afterwards.
void OwnChannel::drop_waiters() {
    Lifeline::Lock lock(life_.mutex());
    own_user_.drop_waiters();
    own_stream_.drop_waiters();
}

} // namespace GlimraSDK
