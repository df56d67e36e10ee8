#pragma once

// Everything a host needs: the API interface and its factory, the platform
// layer to implement (with the rule its callbacks follow), the records the
// operations exchange, the service's hosts, the log levels, the parts of a
// URL and the UTF-8/UTF-16 conversion. These headers, under core/include, are
// the core's whole public surface; every other core header is internal.

#include "glimra/api/endpoints.h"
#include "glimra/api/glimra_sdk_api.h"
#include "glimra/api/log_level.h"
#include "glimra/api/url_parts.h"
#include "glimra/api/version.h"
#include "glimra/json/utf.h"
#include "glimra/pal/callback_rule.h"
#include "glimra/pal/platform_abstraction_layer.h"
#include "glimra/pal/websocket.h"
