/*
 * Passes the arguments after the program name to run_cli and exits with its code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char **argv) {
    return GlimraSim::run_cli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
