#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace GlimraSim {

// glimra-sim's command line: `serve` runs the server, every other command asks
// a running one over its control endpoint. Prints one line; returns the exit code.
int run_cli(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace GlimraSim
