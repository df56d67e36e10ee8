#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "simulated_service/simulated_glimra_service.h"

namespace GlimraSim {

// One line for the person at the command line, with the HTTP status it travels with, and the
// figures a program reads instead of the line's wording.
struct ControlAnswer {
    int status = 200;
    std::string text;
    nlohmann::json figures = nlohmann::json::object();
};

// The commands of the control endpoint: trigger, approve, reconnect, drop, status, kinds.
class Controls {
public:
    explicit Controls(GlimraTest::SimulatedGlimraService &service) :
            service_(service) {}

    ControlAnswer run(const std::string &command, const nlohmann::json &body);

private:
    ControlAnswer trigger(const nlohmann::json &body);
    ControlAnswer approve(const nlohmann::json &body);
    ControlAnswer reconnect(const nlohmann::json &body);
    ControlAnswer drop();
    ControlAnswer status() const;
    static ControlAnswer kinds();

    GlimraTest::SimulatedGlimraService &service_;
};

} // namespace GlimraSim
