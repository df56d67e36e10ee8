#pragma once

#include <string>

namespace GlimraBench {

// One user object as the users endpoint answers it, about 560 bytes.
std::string user_object(int index);
// A users answer with `count` users.
std::string users_body(int count);
// The "event" object of a cheer with a chat message of `message_length` characters.
std::string cheer_event(int message_length);

} // namespace GlimraBench
