/*
 * Declares an HTTP client that the caller drives step by step. The usual order is
 * connect_to_host(), then poll() until get_status() reports STATUS_CONNECTED, then a request, then
 * poll() again until the response arrives. The body is then read chunk by chunk. The connection
 * state sits behind a private pointer and lasts between these calls.
 */
#pragma once

#include <memory>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/tls_options.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace standin::internal {
// Declared only, which keeps the connection's details out of each file that includes this header.
struct HttpConnection;
}

namespace godot {

class HTTPClient : public RefCounted {
	GDEXTENSION_CLASS(HTTPClient, RefCounted)

	std::unique_ptr<standin::internal::HttpConnection> connection;

public:
	enum Method {
		METHOD_GET = 0,
		METHOD_HEAD = 1,
		METHOD_POST = 2,
		METHOD_PUT = 3,
		METHOD_DELETE = 4,
		METHOD_OPTIONS = 5,
		METHOD_TRACE = 6,
		METHOD_CONNECT = 7,
		METHOD_PATCH = 8,
		// One past the last method: the values 0 to 8 are methods, so 9 serves as a bound or count
		// and not as a request method.
		METHOD_MAX = 9,
	};

	// Failures are mixed in with progress states: 2, 4, 8 and 9 are errors, while 5, 6 and 7
	// belong to a working connection. A test such as status >= 8 would miss STATUS_CANT_RESOLVE
	// and STATUS_CANT_CONNECT, so compare with the named values.
	enum Status {
		STATUS_DISCONNECTED = 0,
		STATUS_RESOLVING = 1,
		STATUS_CANT_RESOLVE = 2,
		STATUS_CONNECTING = 3,
		STATUS_CANT_CONNECT = 4,
		STATUS_CONNECTED = 5,
		STATUS_REQUESTING = 6,
		STATUS_BODY = 7,
		STATUS_CONNECTION_ERROR = 8,
		STATUS_TLS_HANDSHAKE_ERROR = 9,
	};

	// The values are the HTTP status codes themselves, so dividing by 100 gives the class: 404 /
	// 100 = 4, a client error. The numbering has gaps, for example between 418 and 421, so don't
	// loop over it.
	enum ResponseCode {
		RESPONSE_CONTINUE = 100,
		RESPONSE_SWITCHING_PROTOCOLS = 101,
		RESPONSE_PROCESSING = 102,
		RESPONSE_OK = 200,
		RESPONSE_CREATED = 201,
		RESPONSE_ACCEPTED = 202,
		RESPONSE_NON_AUTHORITATIVE_INFORMATION = 203,
		RESPONSE_NO_CONTENT = 204,
		RESPONSE_RESET_CONTENT = 205,
		RESPONSE_PARTIAL_CONTENT = 206,
		RESPONSE_MULTI_STATUS = 207,
		RESPONSE_ALREADY_REPORTED = 208,
		RESPONSE_IM_USED = 226,
		RESPONSE_MULTIPLE_CHOICES = 300,
		RESPONSE_MOVED_PERMANENTLY = 301,
		RESPONSE_FOUND = 302,
		RESPONSE_SEE_OTHER = 303,
		RESPONSE_NOT_MODIFIED = 304,
		RESPONSE_USE_PROXY = 305,
		RESPONSE_SWITCH_PROXY = 306,
		RESPONSE_TEMPORARY_REDIRECT = 307,
		RESPONSE_PERMANENT_REDIRECT = 308,
		RESPONSE_BAD_REQUEST = 400,
		RESPONSE_UNAUTHORIZED = 401,
		RESPONSE_PAYMENT_REQUIRED = 402,
		RESPONSE_FORBIDDEN = 403,
		RESPONSE_NOT_FOUND = 404,
		RESPONSE_METHOD_NOT_ALLOWED = 405,
		RESPONSE_NOT_ACCEPTABLE = 406,
		RESPONSE_PROXY_AUTHENTICATION_REQUIRED = 407,
		RESPONSE_REQUEST_TIMEOUT = 408,
		RESPONSE_CONFLICT = 409,
		RESPONSE_GONE = 410,
		RESPONSE_LENGTH_REQUIRED = 411,
		RESPONSE_PRECONDITION_FAILED = 412,
		RESPONSE_REQUEST_ENTITY_TOO_LARGE = 413,
		RESPONSE_REQUEST_URI_TOO_LONG = 414,
		RESPONSE_UNSUPPORTED_MEDIA_TYPE = 415,
		RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE = 416,
		RESPONSE_EXPECTATION_FAILED = 417,
		RESPONSE_IM_A_TEAPOT = 418,
		RESPONSE_MISDIRECTED_REQUEST = 421,
		RESPONSE_UNPROCESSABLE_ENTITY = 422,
		RESPONSE_LOCKED = 423,
		RESPONSE_FAILED_DEPENDENCY = 424,
		RESPONSE_UPGRADE_REQUIRED = 426,
		RESPONSE_PRECONDITION_REQUIRED = 428,
		RESPONSE_TOO_MANY_REQUESTS = 429,
		RESPONSE_REQUEST_HEADER_FIELDS_TOO_LARGE = 431,
		RESPONSE_UNAVAILABLE_FOR_LEGAL_REASONS = 451,
		RESPONSE_INTERNAL_SERVER_ERROR = 500,
		RESPONSE_NOT_IMPLEMENTED = 501,
		RESPONSE_BAD_GATEWAY = 502,
		RESPONSE_SERVICE_UNAVAILABLE = 503,
		RESPONSE_GATEWAY_TIMEOUT = 504,
		RESPONSE_HTTP_VERSION_NOT_SUPPORTED = 505,
		RESPONSE_VARIANT_ALSO_NEGOTIATES = 506,
		RESPONSE_INSUFFICIENT_STORAGE = 507,
		RESPONSE_LOOP_DETECTED = 508,
		RESPONSE_NOT_EXTENDED = 510,
		RESPONSE_NETWORK_AUTH_REQUIRED = 511,
	};

	// The default port, -1, is no valid port number and so can stand for "none given". The default
	// TLS options are an empty Ref.
	Error connect_to_host(const String &p_host, int32_t p_port = -1, const Ref<TLSOptions> &p_tls_options = nullptr);
	Error request_raw(HTTPClient::Method p_method, const String &p_url, const PackedStringArray &p_headers, const PackedByteArray &p_body);
	// Takes its body as text; use request_raw() for binary data, which a String can't carry
	// faithfully.
	Error request(HTTPClient::Method p_method, const String &p_url, const PackedStringArray &p_headers, const String &p_body = String());
	void close();
	bool has_response() const;
	bool is_response_chunked() const;
	// Returns a plain integer, so a server's code need not be among the ResponseCode names.
	int32_t get_response_code() const;
	// Not const, unlike get_response_code(), so it can't be called through a const HTTPClient.
	PackedStringArray get_response_headers();
	Dictionary get_response_headers_as_dictionary();
	int64_t get_response_body_length() const;
	PackedByteArray read_response_body_chunk();
	void set_read_chunk_size(int32_t p_bytes);
	int32_t get_read_chunk_size() const;
	void set_blocking_mode(bool p_enabled);
	bool is_blocking_mode_enabled() const;
	HTTPClient::Status get_status() const;
	Error poll();

	HTTPClient();
	// Needs the full HttpConnection type where it is defined, because destroying the unique_ptr
	// deletes the connection.
	~HTTPClient();
};

} // namespace godot

VARIANT_ENUM_CAST(HTTPClient::Method);
VARIANT_ENUM_CAST(HTTPClient::Status);
VARIANT_ENUM_CAST(HTTPClient::ResponseCode);
