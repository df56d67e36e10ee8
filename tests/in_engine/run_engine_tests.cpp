#include "testing/engine_tests.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace GlimraGodot {

int run_engine_tests(const godot::PackedStringArray &p_arguments) {
    // Line by line, so the suites' lines stay in order with the engine's and survive a crash.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> arguments{"glimra-engine-tests"};
    for (int64_t i = 0; i < p_arguments.size(); i++) {
        arguments.push_back(p_arguments[i].utf8().get_data());
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    int argc = static_cast<int>(argv.size());
    // GoogleTest reads up to argv[argc], as a program's main gets it.
    argv.push_back(nullptr);
    testing::InitGoogleTest(&argc, argv.data());
    return RUN_ALL_TESTS();
}

} // namespace GlimraGodot
