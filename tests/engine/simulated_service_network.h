#pragma once

#include <map>
#include <memory>

#include <standin/network.hpp>

#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

// Makes the simulated service reachable through the simulated engine's network: the identity
// and API hosts over HTTPClient, the Relayo host over WebSocketPeer. Create it after the engine,
// whose endpoints it registers; the service must outlive that engine.
class SimulatedServiceNetwork {
public:
	explicit SimulatedServiceNetwork(SimulatedGlimraService &p_service);

	// Hands Relayo its due keepalives and the connections the client closed; call once per frame.
	void run_due();

private:
	void accept(standin::WebSocketConnection &p_connection);

	SimulatedGlimraService &service;
	// Relayo's number of each open connection.
	std::map<std::weak_ptr<standin::WebSocketConnection>, int, std::owner_less<std::weak_ptr<standin::WebSocketConnection>>> relayo_connections;
};

} // namespace GlimraTest
