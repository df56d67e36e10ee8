/*
 * Declares a node that carries out one HTTP request on top of HTTPClient. The public request
 * methods take the target and payload, private steps start, update and finish the work, and the
 * settings for redirects, size, time and TLS live in the node between requests.
 */
#pragma once

#include <memory>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/http_client.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace standin::internal {
struct PendingHttpRequest;
// Declared before the class because a friend declaration with a qualified name needs an earlier
// declaration. The friendship lets this function reach the private steps below.
void process_scene_tree();
} // namespace standin::internal

namespace godot {

class TLSOptions;

class HTTPRequest : public Node {
	GDEXTENSION_CLASS(HTTPRequest, Node)

	friend void standin::internal::process_scene_tree();

	std::unique_ptr<standin::internal::PendingHttpRequest> pending;
	Ref<HTTPClient> client;
	Ref<TLSOptions> tls_options;
	bool accept_gzip = true;
	int32_t max_redirects = 8;
	// In Godot, -1 means no limit, whereas 0 would be a real limit.
	int32_t body_size_limit = -1;
	// Measured in seconds; Godot treats 0.0 as no timeout.
	double timeout = 0.0;

	Error _start(const String &p_url);
	void _update();
	// Takes the result as an int because the Result enum is only declared further down.
	void _finish(int p_result, int32_t p_code, const PackedStringArray &p_headers, const PackedByteArray &p_body);

protected:
	void _dispatch_notification(int p_what, bool p_reversed) override;

public:
	enum Result {
		RESULT_SUCCESS = 0,
		RESULT_CHUNKED_BODY_SIZE_MISMATCH = 1,
		RESULT_CANT_CONNECT = 2,
		RESULT_CANT_RESOLVE = 3,
		RESULT_CONNECTION_ERROR = 4,
		RESULT_TLS_HANDSHAKE_ERROR = 5,
		RESULT_NO_RESPONSE = 6,
		RESULT_BODY_SIZE_LIMIT_EXCEEDED = 7,
		RESULT_BODY_DECOMPRESS_FAILED = 8,
		RESULT_REQUEST_FAILED = 9,
		RESULT_DOWNLOAD_FILE_CANT_OPEN = 10,
		RESULT_DOWNLOAD_FILE_WRITE_ERROR = 11,
		RESULT_REDIRECT_LIMIT_REACHED = 12,
		RESULT_TIMEOUT = 13,
	};

	// The default method is written as a cast of 0, which is METHOD_GET.
	Error request(const String &p_url, const PackedStringArray &p_custom_headers = PackedStringArray(), HTTPClient::Method p_method = (HTTPClient::Method)0, const String &p_request_data = String());
	Error request_raw(const String &p_url, const PackedStringArray &p_custom_headers = PackedStringArray(), HTTPClient::Method p_method = (HTTPClient::Method)0, const PackedByteArray &p_request_data_raw = PackedByteArray());
	void cancel_request();
	void set_tls_options(const Ref<TLSOptions> &p_client_options);
	HTTPClient::Status get_http_client_status() const;
	void set_accept_gzip(bool p_enable);
	bool is_accepting_gzip() const;
	void set_body_size_limit(int32_t p_bytes);
	int32_t get_body_size_limit() const;
	void set_max_redirects(int32_t p_amount);
	int32_t get_max_redirects() const;
	void set_timeout(double p_timeout);
	double get_timeout();

	HTTPRequest();
	// Defined where PendingHttpRequest is complete, as the unique_ptr must delete it.
	~HTTPRequest();
};

} // namespace godot

VARIANT_ENUM_CAST(HTTPRequest::Result);
