#pragma once

// Everything a host needs: the API interface and its factory, the platform
// layer to implement, and the records the operations exchange.

#include "api/glimra_sdk_api.h"
#include "api/steady_clock.h"
#include "api/version.h"
#include "pal/platform_abstraction_layer.h"
#include "pal/websocket.h"
