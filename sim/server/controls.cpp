/*
 * Carries out the control commands on the simulated service and words the outcome for a person.
 * run picks the method by name, and the method returns an HTTP status, a line of text and, for
 * some commands, figures for programs. 409 means that the service is not in the state the command
 * needs, 404 an unknown command and 400 an invalid argument. The methods change the model only:
 * the caller brings its time up to date before, and sends and saves what follows afterwards.
 */
#include "controls.h"

#include <stdexcept>
#include <vector>

#include "triggers.h"

namespace GlimraSim {

namespace {

using nlohmann::json;

// An absent member gives the fallback; one of another type throws, which run turns into a 400. The
// message names the member as a command-line option, the form in which a user of the command line
// gave it.
std::string text_member(const json &body, const char *key, const std::string &fallback) {
    const auto found = body.find(key);
    if (found == body.end()) {
        return fallback;
    }
    if (!found->is_string()) {
        throw std::invalid_argument(std::string("--") + key + " must be text");
    }
    return found->get<std::string>();
}

std::string plural(size_t count, const std::string &noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

ControlAnswer Controls::run(const std::string &command, const json &body) {
    try {
        if (command == "trigger") {
            return trigger(body);
        }
        if (command == "approve") {
            return approve(body);
        }
        if (command == "reconnect") {
            return reconnect(body);
        }
        if (command == "drop") {
            return drop();
        }
        if (command == "status") {
            return status();
        }
        if (command == "kinds") {
            return kinds();
        }
        return ControlAnswer{404, "unknown command \"" + command + "\""};
    } catch (const std::invalid_argument &e) {
        return ControlAnswer{400, e.what()};
    }
}

ControlAnswer Controls::trigger(const json &body) {
    // The qualified name reaches the free function, which this method would otherwise hide.
    const TriggerResult result =
            GlimraSim::trigger(service_.relayo, text_member(body, "kind", ""), body.value("fields", json::object()));
    std::string text = "sent " + result.type + " to " + plural(result.sent, "subscription");
    // Reaching nobody still counts as success, so the line says why the count is 0.
    if (result.sent == 0) {
        text += " (no session has subscribed to it)";
    }
    return ControlAnswer{200, text, {{"sent", result.sent}}};
}

ControlAnswer Controls::approve(const json &body) {
    const auto *code = service_.newest_device_code();
    // Tested before add_user, so a refused command leaves no new user behind.
    if (code == nullptr || code->state != GlimraTest::SimulatedGlimraService::DeviceCodeState::Pending) {
        return ControlAnswer{409, "no device code is waiting for approval"};
    }
    const std::string user_id = text_member(body, "user", "sim-streamer");
    service_.add_user({{"id", user_id}});
    // Copied first, so the answer does not depend on what approval does to the code.
    const std::string user_code = code->user_code;
    service_.approve_device_code(user_id);
    return ControlAnswer{200, "approved " + user_code + " for user " + user_id};
}

ControlAnswer Controls::reconnect(const json &body) {
    const std::string session_id = text_member(body, "session", service_.relayo.newest_session_id());
    if (service_.relayo.session(session_id) == nullptr) {
        // An empty id is taken to mean that there was no newest session to fall back on.
        return ControlAnswer{409, session_id.empty() ? "no session is connected" : "no session " + session_id};
    }
    // Unless given, where the session already is, so that a client that only moves within its origin follows.
    const std::string url = service_.relayo.request_reconnect(session_id, text_member(body, "url", ""));
    return ControlAnswer{200, "asked " + session_id + " to reconnect to " + url};
}

ControlAnswer Controls::drop() {
    // Gathered first, so that no connection is closed while the sessions that list it are being
    // walked. One session can hold several.
    std::vector<int> connections;
    for (const auto &[id, session] : service_.relayo.sessions()) {
        connections.insert(connections.end(), session.connections.begin(), session.connections.end());
    }
    for (int connection : connections) {
        service_.relayo.close_connection(connection);
    }
    return ControlAnswer{200, "dropped " + plural(connections.size(), "connection")};
}

// For one session s1 with subscription types a and b the line reads "1 session; s1 [a, b]; no
// device code waiting". The figures carry the same facts, with a null device_code when none is
// pending.
ControlAnswer Controls::status() const {
    std::string sessions;
    json session_figures = json::array();
    for (const auto &[id, session] : service_.relayo.sessions()) {
        std::string types;
        json type_list = json::array();
        for (const auto &[subscription_id, subscription] : session.subscriptions) {
            types += (types.empty() ? "" : ", ") + subscription.type;
            type_list.push_back(subscription.type);
        }
        sessions += "; " + id + " [" + (types.empty() ? "no subscriptions" : types) + "]";
        session_figures.push_back({{"id", id}, {"subscriptions", type_list}});
    }
    const auto *code = service_.newest_device_code();
    const bool pending = code != nullptr && code->state == GlimraTest::SimulatedGlimraService::DeviceCodeState::Pending;
    return ControlAnswer{200,
            plural(service_.relayo.sessions().size(), "session") + sessions + "; " +
                    (pending ? "device code " + code->user_code + " waiting" : "no device code waiting"),
            {{"sessions", session_figures}, {"device_code", pending ? json(code->user_code) : json()}}};
}

ControlAnswer Controls::kinds() {
    return ControlAnswer{200, plural(trigger_kinds().size(), "event kind"), {{"kinds", trigger_kind_table()}}};
}

} // namespace GlimraSim
