/*
 * Carries out web requests by polling, without threads. web_request() fills an HttpJob and starts
 * its connection; pump_http_jobs() then steps each job through connecting, sending and reading the
 * body until it marks itself done. Callbacks run only after the stepping, once the done jobs have
 * left the list. Errors found while starting are reported before web_request() returns, later ones
 * from the pump.
 */
#include "godot_pal.h"

#include <stdexcept>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/tls_options.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "glimra/json/utf.h"
#include "plugin_version.h"
#include "glimra/pal/callback_rule.h"
#include "platform/engine_clock.h"
#include "string_conversion.h"
#include "url_parts.h"

namespace GlimraGodot {

using GlimraSDK::PAL::deliver_success;
using GlimraSDK::PAL::report_failure;

namespace {

// Covers the whole request from the call of web_request() on, not each phase.
constexpr int64_t request_timeout_msec = 10000;
// A step reads at most one body chunk, so a long body spreads over several frames instead of
// holding one up.
constexpr int max_steps_per_frame = 16;
// Far above any answer of the service; a larger one is refused before it costs memory or frames.
constexpr int64_t max_response_bytes = int64_t{ 4 } * 1024 * 1024;
constexpr const char *response_too_large = "response too large (over 4 MiB)";
// The shared answer text gives back what one large answer made it grow to.
constexpr size_t kept_text_capacity = size_t{ 256 } * 1024;

// In these states a job can only wait for the network, so stepping it again in the same frame
// gains nothing.
bool is_waiting_on_network(godot::HTTPClient::Status p_status) {
	return p_status == godot::HTTPClient::STATUS_RESOLVING || p_status == godot::HTTPClient::STATUS_CONNECTING ||
			p_status == godot::HTTPClient::STATUS_REQUESTING;
}

godot::String user_agent() {
	const godot::String version = godot::Engine::get_singleton()->get_version_info()["string"];
	return "User-Agent: GodotEngine/" + version + " (" + godot::OS::get_singleton()->get_name() + ") " +
			"Glimra-Vardo-27-Godot/" + godot::String(PLUGIN_VERSION);
}

} // namespace

void GodotPAL::web_request(GlimraSDK::RequestVerb p_verb, std::u16string_view p_url,
		std::u16string_view p_content_type, std::u16string_view p_client_id, std::u16string_view p_authorization,
		std::u16string_view p_body, std::function<void(const GlimraSDK::WebRequestResult &)> p_on_result,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	auto job = std::make_shared<HttpJob>();
	job->on_result = std::move(p_on_result);
	job->on_error = std::move(p_on_error);

	// Only POST, PUT and PATCH send p_body and its content type; GET and DELETE ignore both.
	bool has_body = false;
	switch (p_verb) {
		case GlimraSDK::RequestVerb::GET:
			job->method = godot::HTTPClient::METHOD_GET;
			break;
		case GlimraSDK::RequestVerb::POST:
			job->method = godot::HTTPClient::METHOD_POST;
			has_body = true;
			break;
		case GlimraSDK::RequestVerb::PUT:
			job->method = godot::HTTPClient::METHOD_PUT;
			has_body = true;
			break;
		case GlimraSDK::RequestVerb::PATCH:
			job->method = godot::HTTPClient::METHOD_PATCH;
			has_body = true;
			break;
		case GlimraSDK::RequestVerb::DELETE:
			job->method = godot::HTTPClient::METHOD_DELETE;
			break;
		default:
			report_failure(job->on_error, std::runtime_error("unimplemented verb"));
			return;
	}

	// Host, port and TLS come from the routed URL, while the error below quotes the one the caller
	// gave.
	const UrlParts url = parse_url(routed_url(p_url));
	if (!url.ok) {
		report_failure(job->on_error, std::runtime_error("invalid URL: " + GlimraSDK::utf16_to_utf8(p_url)));
		return;
	}
	job->host = url.host;
	job->port = url.port;
	job->use_tls = url.use_tls;
	job->path = url.path;

	if (has_body) {
		job->request_body = to_godot_string(p_body).to_utf8_buffer();
		job->headers.push_back("Content-Type: " + to_godot_string(p_content_type) + "; charset=utf-8");
		// Counts UTF-8 bytes, not characters: "é" is one character but two bytes.
		job->headers.push_back("Content-Length: " + godot::String::num_int64(job->request_body.size()));
	}
	if (!p_client_id.empty()) {
		job->headers.push_back("Client-Id: " + to_godot_string(p_client_id));
	}
	if (!p_authorization.empty()) {
		job->headers.push_back("Authorization: " + to_godot_string(p_authorization));
	}
	job->headers.push_back(user_agent());
	job->headers.push_back("Accept: application/json");

	job->client.instantiate();
	job->deadline_msec = static_cast<uint64_t>(engine_ticks_msec() + request_timeout_msec);
	// A null reference makes the client connect without TLS.
	const godot::Ref<godot::TLSOptions> tls = job->use_tls ? godot::TLSOptions::client() : godot::Ref<godot::TLSOptions>();
	if (job->client->connect_to_host(job->host, job->port, tls) != godot::OK) {
		report_failure(job->on_error, std::runtime_error("unable to connect"));
		return;
	}
	http_jobs.push_back(std::move(job));
}

// Only records the failure; pump_http_jobs() reports it, so no callback runs in the middle of a
// step.
void GodotPAL::HttpJob::fail(const char *p_message) {
	done = true;
	failed = true;
	error_message = p_message;
}

// For an answer that has no body left to read; response_body stays as it is.
void GodotPAL::HttpJob::finish() {
	done = true;
	response_code = client->get_response_code();
}

// The time limit is checked before polling, so an answer that comes too late is not taken. A
// request started at 5000 has the deadline 15000: a step at 15000 still runs, one at 15001 fails.
bool GodotPAL::HttpJob::step() {
	if (static_cast<uint64_t>(engine_ticks_msec()) > deadline_msec) {
		fail("request timed out");
		return false;
	}
	client->poll();
	switch (client->get_status()) {
		case godot::HTTPClient::STATUS_RESOLVING:
		case godot::HTTPClient::STATUS_CONNECTING:
		case godot::HTTPClient::STATUS_REQUESTING:
			return true;
		case godot::HTTPClient::STATUS_CANT_RESOLVE:
			fail("unable to connect: can't resolve host");
			return false;
		case godot::HTTPClient::STATUS_CANT_CONNECT:
			fail("unable to connect");
			return false;
		case godot::HTTPClient::STATUS_CONNECTED:
			// The client is in this state twice: before the request goes out, and again after an
			// answer without a body. request_sent tells the two apart.
			if (!request_sent) {
				if (client->request_raw(static_cast<godot::HTTPClient::Method>(method), path, headers, request_body) !=
						godot::OK) {
					fail("unable to send request");
					return false;
				}
				request_sent = true;
				return true;
			}
			if (client->has_response()) {
				finish();
			} else {
				fail("no response");
			}
			return false;
		case godot::HTTPClient::STATUS_BODY:
			return read_body_chunk();
		case godot::HTTPClient::STATUS_CONNECTION_ERROR:
			fail("connection error");
			return false;
		case godot::HTTPClient::STATUS_TLS_HANDSHAKE_ERROR:
			fail("TLS handshake error");
			return false;
		// With the connection gone, the job still succeeds if the head of an answer had arrived.
		default:
			if (request_sent && client->has_response()) {
				finish();
			} else {
				fail("disconnected");
			}
			return false;
	}
}

bool GodotPAL::HttpJob::read_body_chunk() {
	// An unknown length is -1 and passes the check below; the limit is then kept by the check on
	// each chunk.
	promised_body_bytes = client->get_response_body_length();
	if (promised_body_bytes > max_response_bytes) {
		fail(response_too_large);
		return false;
	}
	// A body that ends with the connection takes the code and the headers down with it on the last read.
	response_code = client->get_response_code();
	const godot::PackedByteArray chunk = client->read_response_body_chunk();
	// Checked before appending, so the buffer never holds more than the limit; exactly 4194304
	// bytes are accepted.
	if (response_body.size() + chunk.size() > max_response_bytes) {
		fail(response_too_large);
		return false;
	}
	if (!chunk.is_empty()) {
		response_body.append_array(chunk);
	}
	// The answer is whole once the body is: a server that closes right after it must not turn
	// the next poll into a connection error.
	switch (client->get_status()) {
		case godot::HTTPClient::STATUS_BODY:
			return true;
		// With 1000 bytes promised and 600 read this fails. An unknown length, -1, is below any
		// size, so there the end of the connection is the end of the body.
		case godot::HTTPClient::STATUS_DISCONNECTED:
			// The engine's client also ends here when the server goes away before the promised length.
			if (promised_body_bytes > response_body.size()) {
				fail("connection error");
				return false;
			}
			done = true;
			return false;
		// The body is complete and the connection stayed open; response_code was already read
		// above.
		case godot::HTTPClient::STATUS_CONNECTED:
			done = true;
			return false;
		default:
			fail("connection error");
			return false;
	}
}

void GodotPAL::pump_http_jobs() {
	if (http_jobs.empty()) {
		return;
	}
	const std::vector<std::shared_ptr<HttpJob>> snapshot = http_jobs;
	std::vector<std::shared_ptr<HttpJob>> finished;
	for (const std::shared_ptr<HttpJob> &job : snapshot) {
		int steps = 1;
		bool keep_stepping = job->step();
		while (keep_stepping && steps < max_steps_per_frame && !is_waiting_on_network(job->client->get_status())) {
			keep_stepping = job->step();
			++steps;
		}
		if (job->done) {
			finished.push_back(job);
		}
	}
	// Done jobs leave before any callback runs: a callback may start new requests, which changes
	// this list.
	http_jobs.erase(std::remove_if(http_jobs.begin(), http_jobs.end(), [](const std::shared_ptr<HttpJob> &job) {
		return job->done;
	}),
			http_jobs.end());

	for (const std::shared_ptr<HttpJob> &job : finished) {
		job->client->close();
		// A callback of an earlier job may have shut the layer down; the remaining answers are
		// then dropped.
		if (is_shut_down) {
			return;
		}
		// Only a failed transfer is an error here. An answer with code 404 goes to on_result like
		// one with 200.
		if (job->failed) {
			report_failure(job->on_error, std::runtime_error(job->error_message));
			continue;
		}
		GlimraSDK::utf8_to_utf16_lossy(byte_text(job->response_body), received_text);
		const GlimraSDK::WebRequestResult result{ job->response_code, std::u16string_view(received_text) };
		deliver_success(job->on_result, job->on_error, result);
		// Capacity counts 2-byte units, so up to 512 KiB stay allocated. The swap gives the memory
		// back, which clear() would not have to do.
		if (received_text.capacity() > kept_text_capacity) {
			std::u16string().swap(received_text);
		}
	}
}

} // namespace GlimraGodot
