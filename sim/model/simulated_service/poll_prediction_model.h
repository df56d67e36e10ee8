#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "simulated_service/relayo_host.h"
#include "simulated_service/service_http.h"

namespace GlimraTest {

// Polls and predictions on the API host. Votes, predictions and locks come
// from commands; every change is announced on Relayo with the progress,
// lock and end notifications the real host sends.
class PollPredictionModel {
public:
    explicit PollPredictionModel(SimulatedRelayo &relayo) :
            relayo_(relayo) {}

    // Paths::polls and Paths::predictions for an authenticated user.
    ServiceResponse handle(const ServiceRequest &request, const ParsedUrl &url, const std::string &user_id);

    // Commands.
    void vote(const std::string &poll_id, size_t choice, int64_t votes, int64_t channel_points_votes = 0);
    // The poll's time ran out.
    void complete_poll(const std::string &poll_id);
    void predict(const std::string &prediction_id, size_t outcome, int64_t users, int64_t channel_points);
    // The prediction window ran out.
    void lock_prediction(const std::string &prediction_id);

    // State: the REST form of each, by id.
    std::map<std::string, nlohmann::json> polls;
    std::map<std::string, nlohmann::json> predictions;

private:
    ServiceResponse create_poll(const nlohmann::json &body, const std::string &user_id);
    ServiceResponse end_poll(const nlohmann::json &body, const std::string &user_id);
    ServiceResponse create_prediction(const nlohmann::json &body, const std::string &user_id);
    ServiceResponse end_prediction(const nlohmann::json &body, const std::string &user_id);
    void announce_poll(const nlohmann::json &poll, bool ended);
    void announce_prediction(const nlohmann::json &prediction, const std::string &type);

    SimulatedRelayo &relayo_;
    int next_id_ = 1;
};

} // namespace GlimraTest
