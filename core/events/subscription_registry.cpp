#include <algorithm>
#include <limits>
#include <stdexcept>

#include "api/endpoints.h"
#include "api/glimra_sdk_api_impl.h"
#include "api/url_encoding.h"
#include "json/utf.h"

namespace GlimraSDK {

namespace {

bool in_line_with_service(const SubscriptionDescriptor &entry, const std::u16string &session_id) {
    return (entry.reference_count > 0) == (entry.registered_session == session_id);
}

} // namespace

void GlimraSDKApiImpl::acquire_builtin_subscriptions() {
    Lock lock(api_lock_);
    // Feed the user and stream caches; never released.
    acquire_subscriptions({SubscriptionType::StreamOnline, SubscriptionType::StreamOffline,
            SubscriptionType::ChannelUpdate, SubscriptionType::UserUpdate});
}

void GlimraSDKApiImpl::acquire_subscriptions(const std::vector<SubscriptionType> &types) {
    Lock lock(api_lock_);
    for (SubscriptionType which : types) {
        acquire_subscription(which);
    }
    kick_registration();
}

void GlimraSDKApiImpl::release_subscriptions(const std::vector<SubscriptionType> &types) {
    Lock lock(api_lock_);
    try {
        for (SubscriptionType which : types) {
            release_subscription(which);
        }
    } catch (...) {
        // Those released before the failure still reach the service.
        kick_registration();
        throw;
    }
    kick_registration();
}

// Counts only; the caller kicks the pump.
void GlimraSDKApiImpl::acquire_subscription(SubscriptionType which) {
    Lock lock(api_lock_);
    const SubscriptionDescriptor &descriptor = subscription_descriptor(which);
    log(0, "[RL] Subscribing to %s", utf16_to_utf8(descriptor.type));
    SubscriptionDescriptor &entry = events_.subscriptions.try_emplace(key_of(descriptor), descriptor).first->second;
    if (entry.reference_count < std::numeric_limits<uint32_t>::max()) {
        ++entry.reference_count;
    }
}

// Counts only; the caller kicks the pump.
void GlimraSDKApiImpl::release_subscription(SubscriptionType which) {
    Lock lock(api_lock_);
    const SubscriptionDescriptor &descriptor = subscription_descriptor(which);
    const auto found = events_.subscriptions.find(key_of(descriptor));
    if (found == events_.subscriptions.end()) {
        throw std::out_of_range("trying to release a subscription that was never taken: " +
                utf16_to_utf8(descriptor.type));
    }
    SubscriptionDescriptor &entry = found->second;
    if (entry.reference_count == 0) {
        throw std::runtime_error("trying to release a subscription that is already at zero");
    }
    --entry.reference_count;
    log(0, "[RL] Unsubscribing from %s (rc=%lld)", utf16_to_utf8(entry.type),
            static_cast<long long>(entry.reference_count));
}

void GlimraSDKApiImpl::kick_registration() {
    Lock lock(api_lock_);
    if (!events_.current_socket) {
        return;
    }
    std::weak_ptr<GlimraSDKApiImpl> weak = shared_from_this();
    when_own_user_ready([weak](const UserInfo &user) {
        if (auto self = weak.lock()) {
            self->pump_registration(user.channel_id);
        }
    });
}

void GlimraSDKApiImpl::pump_registration(const std::u16string &user_id) {
    Lock lock(api_lock_);
    // One request at a time, and never without a live session to name.
    if (events_.registration_in_flight || !events_.current_socket) {
        return;
    }
    const std::u16string url = use_relayo_proxy_ ? std::u16string(Endpoints::relayo_proxy_subscriptions_url)
                                                 : Endpoints::api_url(u"/novra/relayo/subscriptions");
    for (auto &[key, entry] : events_.subscriptions) {
        if (in_line_with_service(entry, events_.session_id)) {
            continue;
        }
        std::shared_ptr<LoggedInApiCall> call;
        std::u16string session_to_record;
        if (entry.reference_count > 0) {
            const std::string user = utf16_to_utf8(user_id);
            nlohmann::json condition = {{entry.condition_key, user}};
            if (entry.type == u"channel.follow") {
                condition["moderator_user_id"] = user;
            }
            Json body(nlohmann::json{{"condition", condition},
                    {"transport", {{"method", "websocket"}, {"session_id", utf16_to_utf8(events_.session_id)}}},
                    {"version", utf16_to_utf8(entry.version)}, {"type", utf16_to_utf8(entry.type)}});
            call = std::make_shared<LoggedInApiCall>(url, body.to_u16string(), RequestVerb::POST);
            session_to_record = events_.session_id;
        } else {
            if (entry.subscription_id.empty()) {
                // Refused or never answered with an id: nothing to delete at the service.
                entry.registered_session.clear();
                continue;
            }
            call = std::make_shared<LoggedInApiCall>(url + u"?id=" + percent_encode(entry.subscription_id));
            call->verb = RequestVerb::DELETE;
        }
        call->accept_403 = true;
        events_.registration_in_flight = true;
        auto self = shared_from_this();
        run_logged_in_call(call,
                [self, key = key, user_id, session_to_record](const WebRequestResult &result) {
                    self->on_registration_answer(key, user_id, session_to_record, result);
                },
                [self](const std::exception &error) {
                    Lock lock(self->api_lock_);
                    self->events_.registration_in_flight = false;
                    // The next session registers everything again.
                    self->events_.current_socket.reset();
                    self->log(3, "Closing down RL socket due to registration error: %s", std::string(error.what()));
                });
        return;
    }
}

void GlimraSDKApiImpl::on_registration_answer(const SubscriptionKey &key, const std::u16string &user_id,
        const std::u16string &session_to_record, const WebRequestResult &result) {
    Lock lock(api_lock_);
    events_.registration_in_flight = false;
    SubscriptionDescriptor &entry = events_.subscriptions.at(key);
    if (result.status == 403) {
        log(2, "Relayo subscription to %s was refused by Glimra (403), continuing without it: %s",
                utf16_to_utf8(entry.type), utf16_to_utf8(text_of(result.body)));
    } else {
        try {
            Json answer(text_of(result.body));
            entry.subscription_id = answer.at("data").at(size_t{0}).at("id").as_u16string();
        } catch (const std::exception &) {
            // A deletion answers without a body; the id stays as it was.
        }
    }
    // Refused types are not asked for again in this session.
    entry.registered_session = session_to_record;
    pump_registration(user_id);
}

} // namespace GlimraSDK
