#pragma once

#include <chrono>
#include <functional>

namespace GlimraSDK {

// Every freshness and age check of the core reads time here, so tests can
// drive it; an empty function restores std::chrono::steady_clock::now.
void set_steady_clock_source(std::function<std::chrono::steady_clock::time_point()> source);
std::chrono::steady_clock::time_point steady_now();

} // namespace GlimraSDK
