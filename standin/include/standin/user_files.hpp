#pragma once

#include <optional>
#include <string>

namespace standin {

// The in-memory user:// directory. Names are relative to it, e.g. "settings.json".
std::optional<std::string> user_file(const std::string &p_name);
void set_user_file(const std::string &p_name, const std::string &p_content);
// While set, opening this file fails as if the disk refused it.
void set_user_file_unopenable(const std::string &p_name, bool p_unopenable);
// Unix permission bits of an existing file, as FileAccess.get_unix_permissions reports them.
uint64_t user_file_permissions(const std::string &p_name);
// While set, the disk is full: files still open, but storing bytes fails.
void set_user_storage_full(bool p_full);

} // namespace standin
