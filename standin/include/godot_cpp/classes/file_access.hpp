/*
 * Declares file reading and writing through a reference-counted handle. Static open() yields the
 * handle, whose methods then move through, read or store data until close(); other static helpers
 * work from a path without a handle.
 */
#pragma once

#include <memory>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace standin::internal {
// Only declared here, so users of this header don't see how an open file is represented.
struct OpenFile;
}

namespace godot {

class FileAccess : public RefCounted {
	GDEXTENSION_CLASS(FileAccess, RefCounted)

	std::unique_ptr<standin::internal::OpenFile> file;

public:
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3,
		// Holds the bits of READ_WRITE (3) plus 4, so testing single bits can't tell it from the
		// other modes; compare the whole value.
		WRITE_READ = 7,
	};

	enum CompressionMode {
		COMPRESSION_FASTLZ = 0,
		COMPRESSION_DEFLATE = 1,
		COMPRESSION_ZSTD = 2,
		COMPRESSION_GZIP = 3,
		COMPRESSION_BROTLI = 4,
	};

	// One bit per right, in the Unix layout: owner read and write plus group and other read is 256
	// + 128 + 32 + 4 = 420, or 0644 in octal.
	enum UnixPermissionFlags : uint64_t {
		UNIX_READ_OWNER = 256,
		UNIX_WRITE_OWNER = 128,
		UNIX_EXECUTE_OWNER = 64,
		UNIX_READ_GROUP = 32,
		UNIX_WRITE_GROUP = 16,
		UNIX_EXECUTE_GROUP = 8,
		UNIX_READ_OTHER = 4,
		UNIX_WRITE_OTHER = 2,
		UNIX_EXECUTE_OTHER = 1,
		UNIX_SET_USER_ID = 2048,
		UNIX_SET_GROUP_ID = 1024,
		UNIX_RESTRICTED_DELETE = 512,
	};

	static Ref<FileAccess> open(const String &p_path, FileAccess::ModeFlags p_flags);
	// Static, so the reason can be asked for when open() gave no object.
	static Error get_open_error();
	static BitField<FileAccess::UnixPermissionFlags> get_unix_permissions(const String &p_file);
	static Error set_unix_permissions(const String &p_file, BitField<FileAccess::UnixPermissionFlags> p_permissions);
	static PackedByteArray get_file_as_bytes(const String &p_path);
	static String get_file_as_string(const String &p_path);
	void flush();
	String get_path() const;
	bool is_open() const;
	void seek(uint64_t p_position);
	uint64_t get_position() const;
	uint64_t get_length() const;
	bool eof_reached() const;
	PackedByteArray get_buffer(int64_t p_length) const;
	String get_line() const;
	String get_as_text(bool p_skip_cr = false) const;
	Error get_error() const;
	bool store_buffer(const PackedByteArray &p_buffer);
	bool store_line(const String &p_line);
	bool store_string(const String &p_string);
	void close();
	static bool file_exists(const String &p_path);

	FileAccess();
	// Must be defined where OpenFile is complete, since the unique_ptr deletes it.
	~FileAccess();
};

} // namespace godot

VARIANT_ENUM_CAST(FileAccess::ModeFlags);
VARIANT_ENUM_CAST(FileAccess::CompressionMode);
