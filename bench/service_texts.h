#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "simulated_service/relayo_host.h"

namespace GlimraBench {

// Chat length that makes a whole cheer notification about 0.9 KB, as a typical one.
inline constexpr int typical_cheer_chat_length = 227;

// A notification text whose message id can be rewritten in place, so every delivery is new to
// the core's de-duplication without building a new text.
template <class Text>
struct NumberedNotification {
    Text text;
    size_t id_at = 0;

    void renumber(uint64_t number) {
        for (size_t digit = 8; digit-- > 0; number /= 10) {
            text[id_at + digit] = static_cast<typename Text::value_type>('0' + number % 10);
        }
    }
};

// The cheer notification the simulated service sends for the newest session's cheer registration.
NumberedNotification<std::string> cheer_notification_of(GlimraTest::SimulatedRelayo &relayo, int chat_length);

// One user object as the users endpoint answers it, about 560 bytes.
std::string user_object(int index);
// A users answer with `count` users.
std::string users_body(int count);
// The "event" object of a cheer with a chat message of `message_length` characters.
std::string cheer_event(int message_length);

} // namespace GlimraBench
