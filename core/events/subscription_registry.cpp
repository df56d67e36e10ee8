/*
 * Keeps the subscriptions at the service in line with local reference counts. Acquire and release
 * change counts and then kick; with a live session the kick starts the pump once the own user is
 * known, and the pump sends one create or delete request for the first entry that is out of line.
 * The answer records the outcome and pumps again, until no entry differs. Counts, recorded
 * sessions and the in-flight flag are guarded by the life_ mutex, which nested calls take again,
 * so it has to be recursive.
 */
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "glimra/api/endpoints.h"
#include "events/subscription_registry.h"
#include "api/url_encoding.h"
#include "glimra/json/utf.h"

namespace GlimraSDK {

namespace {

// In line means wanted and registered in this session, or neither. With count 1 and an entry
// recorded for session A while B is live, true differs from false, so it is registered again; with
// count 0 in the same case there is nothing to do.
bool in_line_with_service(const SubscriptionDescriptor &entry, const std::u16string &session_id) {
    return (entry.reference_count > 0) == (entry.registered_session == session_id);
}

} // namespace

SubscriptionRegistry::SubscriptionRegistry(Lifeline &life, const Log &log, LoggedInPipeline &pipeline,
        OwnChannel &own_channel, EventSession &session) :
        life_(life),
        log_(log),
        pipeline_(pipeline),
        own_channel_(own_channel),
        session_(session) {}

void SubscriptionRegistry::acquire_builtin_subscriptions() {
    Lifeline::Lock lock(life_.mutex());
    acquire_subscriptions({SubscriptionType::StreamOnline, SubscriptionType::StreamOffline,
            SubscriptionType::ChannelUpdate, SubscriptionType::UserUpdate});
}

void SubscriptionRegistry::acquire_subscriptions(const std::vector<SubscriptionType> &types) {
    Lifeline::Lock lock(life_.mutex());
    for (SubscriptionType which : types) {
        acquire_subscription(which);
    }
    kick_registration();
}

void SubscriptionRegistry::release_subscriptions(const std::vector<SubscriptionType> &types) {
    Lifeline::Lock lock(life_.mutex());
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
void SubscriptionRegistry::acquire_subscription(SubscriptionType which) {
    Lifeline::Lock lock(life_.mutex());
    const SubscriptionDescriptor &descriptor = subscription_descriptor(which);
    log_.write(LogLevel::Debug, "[RL] Subscribing to %s", utf16_to_utf8(descriptor.type));
    // The descriptor is copied in only when the key is new; an entry already there keeps its
    // count, session and id, even at count 0.
    SubscriptionDescriptor &entry = subscriptions_.try_emplace(key_of(descriptor), descriptor).first->second;
    // Stays at the maximum, since wrapping to 0 would read as nobody wanting it.
    if (entry.reference_count < std::numeric_limits<uint32_t>::max()) {
        ++entry.reference_count;
    }
}

// Counts only; the caller kicks the pump.
void SubscriptionRegistry::release_subscription(SubscriptionType which) {
    Lifeline::Lock lock(life_.mutex());
    const SubscriptionDescriptor &descriptor = subscription_descriptor(which);
    const auto found = subscriptions_.find(key_of(descriptor));
    if (found == subscriptions_.end()) {
        throw std::out_of_range(
                "trying to release a subscription that was never taken: " + utf16_to_utf8(descriptor.type));
    }
    SubscriptionDescriptor &entry = found->second;
    // Checked before the decrement, which would wrap an unsigned 0 to 4294967295 and keep the
    // entry wanted.
    if (entry.reference_count == 0) {
        throw std::runtime_error("trying to release a subscription that is already at zero");
    }
    --entry.reference_count;
    log_.write(LogLevel::Debug, "[RL] Unsubscribing from %s (rc=%lld)", utf16_to_utf8(entry.type),
            static_cast<long long>(entry.reference_count));
}

void SubscriptionRegistry::kick_registration() {
    Lifeline::Lock lock(life_.mutex());
    // The counts stay as they are, and a later kick with a live session acts on them.
    if (!session_.is_connected()) {
        return;
    }
    own_channel_.when_own_user_ready([this](const UserInfo &user) { pump_registration(user.channel_id); });
}

void SubscriptionRegistry::pump_registration(const std::u16string &user_id) {
    Lifeline::Lock lock(life_.mutex());
    // One request at a time, and never without a live session to name.
    if (registration_in_flight_ || !session_.is_connected()) {
        return;
    }
    const std::u16string url = session_.use_relayo_proxy() ? Endpoints::relayo_proxy_subscriptions_url()
                                                           : Endpoints::api_url(Endpoints::Paths::relayo_subscriptions);
    for (auto &[key, entry] : subscriptions_) {
        if (in_line_with_service(entry, session_.session_id())) {
            continue;
        }
        std::shared_ptr<LoggedInApiCall> call;
        std::u16string session_to_record;
        if (entry.reference_count > 0) {
            const std::string user = utf16_to_utf8(user_id);
            nlohmann::json condition = {{entry.condition_key, user}};
            // For this type the logged-in user goes in twice, under the condition key and as the
            // moderator.
            if (entry.type == u"channel.follow") {
                condition["moderator_user_id"] = user;
            }
            Json body(nlohmann::json{{"condition", condition},
                    {"transport", {{"method", "websocket"}, {"session_id", utf16_to_utf8(session_.session_id())}}},
                    {"version", utf16_to_utf8(entry.version)}, {"type", utf16_to_utf8(entry.type)}});
            call = std::make_shared<LoggedInApiCall>(url, body.to_u16string(), RequestVerb::POST);
            // The session named in the request, not the one live when the answer comes: if it has
            // changed by then, the entry is still out of line and gets registered again.
            session_to_record = session_.session_id();
        } else {
            if (entry.subscription_id.empty()) {
                // Refused or never answered with an id: nothing to delete at the service.
                entry.registered_session.clear();
                continue;
            }
            // session_to_record stays empty for a deletion, so the answer marks the entry as
            // registered nowhere.
            call = std::make_shared<LoggedInApiCall>(url + u"?id=" + percent_encode(entry.subscription_id));
            call->verb = RequestVerb::DELETE;
        }
        // A refusal is handled in on_registration_answer and must not end in the error callback,
        // which drops the socket.
        call->accept_403 = true;
        // The proxy's port is open to any local process that binds it first.
        call->carries_token = !session_.use_relayo_proxy();
        // Set before run, so that a callback coming during that call could clear it without being
        // overwritten.
        registration_in_flight_ = true;
        pipeline_.run(
                call,
                [this, key = key, user_id, session_to_record](const WebRequestResult &result) {
                    on_registration_answer(key, user_id, session_to_record, result);
                },
                [this](const std::exception &error) {
                    Lifeline::Lock lock(life_.mutex());
                    registration_in_flight_ = false;
                    // The next session registers everything again.
                    session_.drop_socket();
                    log_.write(LogLevel::Error, "Closing down RL socket due to registration error: %s",
                            std::string(error.what()));
                });
        // One request per pass; its answer starts the next pass from the beginning of the map.
        return;
    }
}

void SubscriptionRegistry::on_registration_answer(const SubscriptionKey &key, const std::u16string &user_id,
        const std::u16string &session_to_record, const WebRequestResult &result) {
    Lifeline::Lock lock(life_.mutex());
    registration_in_flight_ = false;
    SubscriptionDescriptor &entry = subscriptions_.at(key);
    if (result.status == 403) {
        log_.write(LogLevel::Warning,
                "Relayo subscription to %s was refused by Glimra (403), continuing without it: %s",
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
    // Picks up the next entry, and also changes made meanwhile: if the last reference went while
    // the create was under way, count 0 against the recorded session now leads to a delete.
    pump_registration(user_id);
}

} // namespace GlimraSDK
