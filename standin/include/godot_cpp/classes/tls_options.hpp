/*
 * Holds the TLS settings a WebSocketPeer can be given when it connects. Two static factories
 * return the object and the class has no setters, so callers can read the settings but not change
 * them afterwards.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/x509_certificate.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class TLSOptions : public RefCounted {
	GDEXTENSION_CLASS(TLSOptions, RefCounted)

	bool unsafe_client = false;
	String common_name_override;
	Ref<X509Certificate> trusted_ca_chain;

public:
	static Ref<TLSOptions> client(const Ref<X509Certificate> &p_trusted_chain = nullptr, const String &p_common_name_override = String());
	static Ref<TLSOptions> client_unsafe(const Ref<X509Certificate> &p_trusted_chain = nullptr);
	bool is_server() const;
	bool is_unsafe_client() const;
	String get_common_name_override() const;
	Ref<X509Certificate> get_trusted_ca_chain() const;
};

} // namespace godot
