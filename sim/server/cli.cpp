/*
 * Turns the command line into either a running server or one request to a server already running.
 * run_cli prints help, or passes the words to serve or command and maps what they throw to exit
 * codes: 2 for wrong usage, 1 for other failures. Both read their options into a multimap and take
 * out those they handle themselves. What remains is refused by serve, while command checks it
 * against a table or, for trigger, forwards it as event fields in a POST to the control endpoint.
 */
#include "cli.h"

#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "http_client.h"
#include "sim_server.h"
#include "simulated_service/service_paths.h"
#include "triggers.h"

namespace GlimraSim {

namespace {

using nlohmann::json;

// The trigger kinds, wrapped under the trigger line.
std::string kind_list() {
    // The list starts at column 58, right after "(KIND:" in usage(), so a change to the text
    // before it means changing 58 too. A word that would pass column 106 moves to a new line
    // indented by 21: at length 100 a word of six characters, comma included, makes 107 and wraps,
    // one of five makes 106 and stays.
    const std::vector<std::string> names = trigger_kinds();
    std::string text;
    size_t line_length = 58;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string word = names[i] + (i + 1 < names.size() ? "," : ")");
        if (line_length + 1 + word.size() > 106) {
            text += "\n                     ";
            line_length = 21;
        }
        text += " " + word;
        line_length += 1 + word.size();
    }
    return text;
}

std::string usage() {
    return R"(usage: glimra-sim serve [--proxy-port N] [--api-port N] [--keepalive SECONDS] [--client-id ID]...
                        [--state FILE]   (keeps logins and serial numbers across restarts)
       glimra-sim trigger KIND [--FIELD VALUE]...   (KIND:)" +
            kind_list() + R"(
       glimra-sim approve [--user ID]
       glimra-sim reconnect [--session ID] [--url URL]   (URL: where the session is, unless given)
       glimra-sim drop
       glimra-sim status
Commands other than serve reach the server at --api-port (default 25709).
)";
}

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "--name value" pairs after the command's own words.
std::multimap<std::string, std::string> options(const std::vector<std::string> &args, size_t first) {
    std::multimap<std::string, std::string> found;
    for (size_t i = first; i < args.size(); i += 2) {
        // A bare "--" has no name, so it is refused like a word without dashes. The word after a
        // name is taken as its value unread, even if it begins with dashes.
        if (args[i].rfind("--", 0) != 0 || args[i].size() == 2) {
            throw UsageError("unexpected \"" + args[i] + "\"");
        }
        if (i + 1 >= args.size()) {
            throw UsageError(args[i] + " needs a value");
        }
        found.emplace(args[i].substr(2), args[i + 1]);
    }
    return found;
}

// Takes the option out of given, so that allow_only later sees just what has not been read. Port 0
// passes, which lets the system choose a free port.
unsigned short port_option(std::multimap<std::string, std::string> &given, const std::string &name,
        unsigned short fallback) {
    const auto found = given.find(name);
    if (found == given.end()) {
        return fallback;
    }
    const std::string text = found->second;
    given.erase(found);
    size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception &) {
    }
    // A failed stoi leaves value at -1 and is caught here. Comparing used with the length refuses
    // trailing text: "80x" converts to 80 but uses two of its three characters.
    if (used != text.size() || value < 0 || value > 65535) {
        throw UsageError("--" + name + " must be a port number, not \"" + text + "\"");
    }
    return static_cast<unsigned short>(value);
}

void allow_only(const std::multimap<std::string, std::string> &given, const std::set<std::string> &allowed,
        const std::string &command) {
    for (const auto &[name, value] : given) {
        if (allowed.count(name) == 0) {
            throw UsageError(command + " has no option --" + name);
        }
    }
}

int serve(const std::vector<std::string> &args, std::ostream &out) {
    auto given = options(args, 1);
    ServerOptions server_options;
    server_options.proxy_port = port_option(given, "proxy-port", server_options.proxy_port);
    server_options.api_port = port_option(given, "api-port", server_options.api_port);
    const auto keepalive = given.find("keepalive");
    if (keepalive != given.end()) {
        const int seconds = std::atoi(keepalive->second.c_str());
        // Converting back and comparing catches what atoi lets through: "10s" gives 10, and "10"
        // differs from "10s"; "030" fails the same way.
        if (seconds < 1 || std::to_string(seconds) != keepalive->second) {
            throw UsageError("--keepalive must be a whole number of seconds, not \"" + keepalive->second + "\"");
        }
        server_options.keepalive_seconds = seconds;
        given.erase(keepalive);
    }
    const auto ids = given.equal_range("client-id");
    for (auto it = ids.first; it != ids.second; ++it) {
        server_options.client_ids.push_back(it->second);
    }
    given.erase("client-id");
    const auto state = given.find("state");
    if (state != given.end()) {
        server_options.state_file = state->second;
        given.erase(state);
    }
    // The known options have been erased by now, so the empty set turns any leftover, including a
    // second --keepalive, into an error.
    allow_only(given, {}, "serve");
    SimServer server(server_options);
    // Read back from the server, since a requested port 0 is replaced by the one the system
    // assigned.
    const std::string proxy = "127.0.0.1:" + std::to_string(server.proxy_port());
    out << "glimra-sim: serving the Relayo proxy at ws://" << proxy
        << GlimraTest::path_text(GlimraTest::Paths::relayo_proxy_websocket) << " and http://" << proxy
        << GlimraTest::path_text(GlimraTest::Paths::relayo_subscriptions)
        << ", the identity, API and Relayo hosts and the controls at http://127.0.0.1:" << server.api_port()
        << " (Ctrl+C stops)" << std::endl;
    server.run_until_interrupted();
    return 0;
}

int command(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    const std::string &name = args[0];
    const bool trigger = name == "trigger";
    // Without this test, "trigger --bits 500" would take "--bits" as the kind.
    if (trigger && (args.size() < 2 || args[1].rfind("--", 0) == 0)) {
        throw UsageError("trigger needs an event kind, as in: glimra-sim trigger cheer --bits 500");
    }
    auto given = options(args, trigger ? 2 : 1);
    const unsigned short port = port_option(given, "api-port", ServerOptions().api_port);
    json body = json::object();
    if (trigger) {
        json fields = json::object();
        // Values travel as text, so --bits 500 becomes {"bits": "500"}; of a repeated field the
        // last one stays.
        for (const auto &[field, value] : given) {
            fields[field] = value;
        }
        body = {{"kind", args[1]}, {"fields", fields}};
    } else {
        const std::map<std::string, std::set<std::string>> allowed = {{"approve", {"user"}},
                {"reconnect", {"session", "url"}}, {"drop", {}}, {"status", {}}};
        const auto known = allowed.find(name);
        if (known == allowed.end()) {
            throw UsageError("unknown command \"" + name + "\"");
        }
        allow_only(given, known->second, name);
        for (const auto &[option, value] : given) {
            body[option] = value;
        }
    }
    HttpAnswer answer;
    try {
        // The replace handler keeps dump from throwing on arguments that are not valid UTF-8.
        answer = http_exchange(port, "POST", "/control/" + name,
                body.dump(-1, ' ', false, json::error_handler_t::replace), {{"Content-Type", "application/json"}});
    } catch (const std::exception &e) {
        err << "glimra-sim: no server answers at 127.0.0.1:" << port << " (" << e.what()
            << "); start one with: glimra-sim serve" << std::endl;
        return 1;
    }
    // Parsing without exceptions yields a discarded value for a body that is not JSON, and
    // is_object() is then false. That test has to come first below, because value() throws on
    // anything but an object.
    const json reply = json::parse(answer.body, nullptr, false);
    if (answer.status >= 200 && answer.status < 300 && reply.is_object() && reply.value("result", json()).is_string()) {
        out << reply["result"].get<std::string>() << std::endl;
        return 0;
    }
    if (reply.is_object() && reply.value("error", json()).is_string()) {
        err << "glimra-sim: " << reply["error"].get<std::string>() << std::endl;
    } else {
        err << "glimra-sim: unexpected answer from 127.0.0.1:" << port << " (status " << answer.status << ")"
            << std::endl;
    }
    return 1;
}

} // namespace

int run_cli(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    if (args.empty() || args[0] == "help" || args[0] == "--help") {
        (args.empty() ? err : out) << usage();
        return args.empty() ? 2 : 0;
    }
    try {
        return args[0] == "serve" ? serve(args, out) : command(args, out, err);
    } catch (const UsageError &e) {
        // UsageError is a runtime_error, so this handler has to stand before the general one.
        err << "glimra-sim: " << e.what() << " (glimra-sim help lists the commands)" << std::endl;
        return 2;
    } catch (const std::exception &e) {
        err << "glimra-sim: " << e.what() << std::endl;
        return 1;
    }
}

} // namespace GlimraSim
