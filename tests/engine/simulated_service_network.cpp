/*
 * Connects the simulated engine's network endpoints to the simulated service. HTTP requests are
 * translated, handled at once and answered as JSON, while each WebSocket opened to the Relayo host
 * is handed to the service with callbacks for sending and closing. run_due() then reports closed
 * connections and passes on the engine time, so it has to be called regularly for Relayo to act.
 */
#include "simulated_service_network.h"

#include <godot_cpp/classes/time.hpp>

#include <stdexcept>
#include <string>

namespace GlimraTest {

namespace {

constexpr int https_port = 443;

int64_t now_msec() {
	return static_cast<int64_t>(godot::Time::get_singleton()->get_ticks_msec());
}

ServiceRequest to_service_request(const std::string &p_host, const standin::HttpRequest &p_request) {
	ServiceRequest request;
	request.method = p_request.method;
	request.url = p_request.target.rfind("https://", 0) == 0 ? p_request.target : "https://" + p_host + p_request.target;
	request.body = p_request.body;
	for (const char *name : { "Client-Id", "Authorization" }) {
		const std::string value = p_request.header(name);
		if (!value.empty()) {
			request.headers[name] = value;
		}
	}
	// The service compares media types; parameters such as the charset are not its concern.
	std::string content_type = p_request.header("Content-Type");
	// "text/plain; charset=utf-8" becomes "text/plain". Without a semicolon find() returns npos
	// and the whole value stays.
	content_type = content_type.substr(0, content_type.find(';'));
	if (!content_type.empty()) {
		request.headers["Content-Type"] = content_type;
	}
	return request;
}

} // namespace

SimulatedServiceNetwork::SimulatedServiceNetwork(SimulatedGlimraService &p_service) :
		service(p_service) {
	for (const std::string &host : { SimulatedGlimraService::identity_host, SimulatedGlimraService::api_host }) {
		// The handler outlives the loop, so it owns a copy of the host. It also holds this, so the
		// object must stay where it is while requests can arrive.
		standin::http_endpoint(host, https_port).handler = [this, host = std::string(host)](const standin::HttpRequest &p_request) {
			const ServiceResponse answer = service.handle(to_service_request(host, p_request));
			standin::HttpResponse response;
			response.status = answer.status;
			response.headers.push_back("Content-Type: application/json");
			response.body = answer.body;
			return response;
		};
	}
	standin::websocket_endpoint(SimulatedRelayo::host, https_port).on_open = [this](standin::WebSocketConnection &p_connection) {
		accept(p_connection);
	};
}

// The endpoint passes a reference, so the owning pointer is found by address. The callbacks hold
// only a weak link and do nothing once the connection is gone.
void SimulatedServiceNetwork::accept(standin::WebSocketConnection &p_connection) {
	std::shared_ptr<standin::WebSocketConnection> connection;
	for (const auto &candidate : standin::websocket_endpoint(SimulatedRelayo::host, https_port).connections) {
		if (candidate.get() == &p_connection) {
			connection = candidate;
		}
	}
	const std::weak_ptr<standin::WebSocketConnection> link = connection;
	RelayoPeer peer{
		[link](const std::string &p_text) {
			if (auto open = link.lock()) {
				open->send_text(p_text);
			}
		},
		[link](const std::string &p_reason) {
			if (auto open = link.lock()) {
				open->close(1000, p_reason);
			}
		},
	};
	// A refusal by Relayo reaches the client as close code 1011, and no map entry is made because
	// accept() is evaluated before the subscript.
	try {
		relayo_connections[link] = service.relayo.accept("wss://" + SimulatedRelayo::host + p_connection.path, now_msec(), std::move(peer));
	} catch (const std::runtime_error &error) {
		p_connection.close(1011, error.what());
	}
}

void SimulatedServiceNetwork::run_due() {
	// Closed connections are reported before due work runs, so Relayo does not address a client
	// that has left.
	for (auto entry = relayo_connections.begin(); entry != relayo_connections.end();) {
		const std::shared_ptr<standin::WebSocketConnection> connection = entry->first.lock();
		if (!connection || connection->client_closed || connection->dropped) {
			service.relayo.client_closed(entry->second);
			entry = relayo_connections.erase(entry);
		} else {
			++entry;
		}
	}
	const int64_t now = now_msec();
	if (service.relayo.next_due_ms() <= now) {
		service.relayo.run_due(now);
	}
}

} // namespace GlimraTest
