#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

// Present so that TLS options can name a trusted chain; the simulated network checks none.
class X509Certificate : public RefCounted {
	GDEXTENSION_CLASS(X509Certificate, RefCounted)
};

} // namespace godot
