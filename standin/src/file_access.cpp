#include <godot_cpp/classes/file_access.hpp>

#include <standin/user_files.hpp>

#include "runtime.hpp"

#include <algorithm>

namespace standin::internal {

// An open file of the in-memory user:// directory; writes reach the directory at once.
struct OpenFile {
	std::string name;
	godot::String path;
	bool readable = false;
	bool writable = false;
	// May lie beyond the end of the content: get_buffer and get_line clamp it, and store_buffer
	// fills the gap.
	size_t position = 0;
	mutable bool eof = false;

	// Looked up on every call, so two handles on one name see each other's writes at once. If the
	// entry has gone, the lookup creates an empty one.
	std::string &content() const { return runtime().user_files[name]; }
};

namespace {

bool user_name_of(const godot::String &p_path, std::string &r_name) {
	if (!p_path.begins_with("user://")) {
		return false;
	}
	r_name = utf8(p_path.substr(7));
	return !r_name.empty();
}

} // namespace

} // namespace standin::internal

namespace standin {

// No value means the file does not exist, which differs from an existing file with empty content.
std::optional<std::string> user_file(const std::string &p_name) {
	auto &files = internal::runtime().user_files;
	auto it = files.find(p_name);
	return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void set_user_file(const std::string &p_name, const std::string &p_content) {
	internal::runtime().user_files[p_name] = p_content;
}

uint64_t user_file_permissions(const std::string &p_name) {
	const auto &permissions = internal::runtime().user_file_permissions;
	const auto found = permissions.find(p_name);
	// Files whose permissions were never set report octal 0644: the owner may read and write,
	// everyone else may read.
	return found == permissions.end() ? 0644 : found->second;
}

void set_user_storage_full(bool p_full) {
	internal::runtime().user_storage_full = p_full;
}

void set_user_file_unopenable(const std::string &p_name, bool p_unopenable) {
	if (p_unopenable) {
		internal::runtime().unopenable_user_files.insert(p_name);
	} else {
		internal::runtime().unopenable_user_files.erase(p_name);
	}
}

} // namespace standin

namespace godot {

using standin::internal::OpenFile;
using standin::internal::runtime;

FileAccess::FileAccess() {}
FileAccess::~FileAccess() {}

Ref<FileAccess> FileAccess::open(const String &p_path, FileAccess::ModeFlags p_flags) {
	auto &rt = runtime();
	std::string name;
	if (!standin::internal::user_name_of(p_path, name)) {
		rt.last_open_error = ERR_FILE_BAD_PATH;
		return Ref<FileAccess>();
	}
	// Tested before existence and before truncation, so a blocked file keeps its content when a
	// write is attempted, and a blocked name reports this error even if no such file exists.
	if (rt.unopenable_user_files.count(name)) {
		rt.last_open_error = ERR_FILE_CANT_OPEN;
		return Ref<FileAccess>();
	}
	bool exists = rt.user_files.count(name) > 0;
	// The other two modes, WRITE and WRITE_READ, may create the file.
	if ((p_flags == READ || p_flags == READ_WRITE) && !exists) {
		rt.last_open_error = ERR_FILE_NOT_FOUND;
		return Ref<FileAccess>();
	}
	if (p_flags == WRITE || p_flags == WRITE_READ) {
		// The lookup creates a missing entry and the clear empties an existing one, so both cases
		// start from zero bytes.
		rt.user_files[name].clear();
	}
	Ref<FileAccess> file;
	file.instantiate();
	file->file = std::make_unique<OpenFile>();
	file->file->name = name;
	file->file->path = p_path;
	file->file->readable = p_flags != WRITE;
	file->file->writable = p_flags != READ;
	// Successful opens reset the error too, so get_open_error describes the latest attempt only.
	rt.last_open_error = OK;
	return file;
}

Error FileAccess::get_open_error() {
	return runtime().last_open_error;
}

PackedByteArray FileAccess::get_file_as_bytes(const String &p_path) {
	Ref<FileAccess> file = open(p_path, READ);
	ERR_FAIL_COND_V_MSG(file.is_null(), PackedByteArray(), "Can't open file from path '" + p_path + "'.");
	return file->get_buffer(int64_t(file->get_length()));
}

String FileAccess::get_file_as_string(const String &p_path) {
	Ref<FileAccess> file = open(p_path, READ);
	ERR_FAIL_COND_V_MSG(file.is_null(), String(), "Can't open file from path '" + p_path + "'.");
	return file->get_as_text();
}

void FileAccess::flush() {}

String FileAccess::get_path() const {
	return file ? file->path : String();
}

bool FileAccess::is_open() const {
	return file != nullptr;
}

void FileAccess::seek(uint64_t p_position) {
	ERR_FAIL_COND_MSG(!file, "File must be opened before use.");
	// Not clamped, so seeking past the end is allowed and has no effect on the content until
	// something is written there.
	file->position = size_t(p_position);
	file->eof = false;
}

uint64_t FileAccess::get_position() const {
	return file ? file->position : 0;
}

uint64_t FileAccess::get_length() const {
	return file ? file->content().size() : 0;
}

bool FileAccess::eof_reached() const {
	return file && file->eof;
}

PackedByteArray FileAccess::get_buffer(int64_t p_length) const {
	ERR_FAIL_COND_V_MSG(!file || !file->readable, PackedByteArray(), "File must be opened for reading.");
	const std::string &content = file->content();
	size_t start = std::min(file->position, content.size());
	size_t count = std::min(size_t(std::max<int64_t>(0, p_length)), content.size() - start);
	PackedByteArray out;
	out.resize(int64_t(count));
	std::copy_n(content.data() + start, count, out.ptrw());
	file->position = start + count;
	// Set when fewer bytes were left than asked for. Reading exactly 10 bytes of a 10-byte file
	// leaves it false; asking for one more sets it.
	file->eof = count < size_t(std::max<int64_t>(0, p_length));
	return out;
}

String FileAccess::get_line() const {
	ERR_FAIL_COND_V_MSG(!file || !file->readable, String(), "File must be opened for reading.");
	const std::string &content = file->content();
	size_t start = std::min(file->position, content.size());
	size_t end = content.find('\n', start);
	// End of file means that no newline was left to find. For "a\nb\n" the calls give "a", "b" and
	// then an empty line with the flag set; for "a\nb" the flag is already set when "b" is
	// returned.
	file->eof = end == std::string::npos;
	std::string line = content.substr(start, file->eof ? std::string::npos : end - start);
	file->position = file->eof ? content.size() : end + 1;
	// Drops the carriage return of a Windows line ending, which the search for the newline leaves
	// on the line.
	if (!line.empty() && line.back() == '\r') {
		line.pop_back();
	}
	return String::utf8(line.c_str(), int64_t(line.size()));
}

String FileAccess::get_as_text(bool p_skip_cr) const {
	ERR_FAIL_COND_V_MSG(!file || !file->readable, String(), "File must be opened for reading.");
	// Takes the whole file whatever the position is, and leaves the position and the end-of-file
	// flag alone. Working on a copy keeps the stored carriage returns.
	std::string content = file->content();
	if (p_skip_cr) {
		content.erase(std::remove(content.begin(), content.end(), '\r'), content.end());
	}
	return String::utf8(content.c_str(), int64_t(content.size()));
}

Error FileAccess::get_error() const {
	return file && file->eof ? ERR_FILE_EOF : OK;
}

bool FileAccess::store_buffer(const PackedByteArray &p_buffer) {
	ERR_FAIL_COND_V_MSG(!file || !file->writable, false, "File must be opened for writing.");
	std::string &content = file->content();
	std::string bytes(reinterpret_cast<const char *>(p_buffer.ptr()), size_t(p_buffer.size()));
	// A full disk refuses the write before content or position change, so no partial write occurs.
	// Empty writes still succeed.
	if (runtime().user_storage_full && !bytes.empty()) {
		return false;
	}
	// Writing after a seek past the end fills the gap with zero bytes.
	if (file->position > content.size()) {
		content.resize(file->position, '\0');
	}
	// Overwrites what is there and grows the file for the rest. With "abcdef" and position 4,
	// writing "XYZ" replaces two bytes and gives "abcdXYZ", with the position at 7.
	content.replace(file->position, std::min(bytes.size(), content.size() - file->position), bytes);
	file->position += bytes.size();
	return true;
}

bool FileAccess::store_line(const String &p_line) {
	return store_string(p_line + String("\n"));
}

bool FileAccess::store_string(const String &p_string) {
	return store_buffer(p_string.to_utf8_buffer());
}

void FileAccess::close() {
	file.reset();
}

BitField<FileAccess::UnixPermissionFlags> FileAccess::get_unix_permissions(const String &p_file) {
	std::string name;
	// Missing files give 0 here, whereas user_file_permissions would answer with the default mode.
	if (!standin::internal::user_name_of(p_file, name) || runtime().user_files.count(name) == 0) {
		return 0;
	}
	return int64_t(standin::user_file_permissions(name));
}

Error FileAccess::set_unix_permissions(const String &p_file, BitField<FileAccess::UnixPermissionFlags> p_permissions) {
	std::string name;
	if (!standin::internal::user_name_of(p_file, name) || runtime().user_files.count(name) == 0) {
		return ERR_FILE_NOT_FOUND;
	}
	runtime().user_file_permissions[name] = uint64_t(int64_t(p_permissions));
	return OK;
}

bool FileAccess::file_exists(const String &p_path) {
	std::string name;
	return standin::internal::user_name_of(p_path, name) && runtime().user_files.count(name) > 0;
}

} // namespace godot
