#pragma once

// What the stand-in was started with, as tests check it: its arguments, the
// token, its open descriptors and its signal state.

#include <nlohmann/json.hpp>
#include <string>

namespace stand_in {

// Taken before the stand-in opens anything of its own.
struct StartState {
    nlohmann::json descriptors;  // numbers from /proc/self/fd
    std::string blocked;         // SigBlk of /proc/self/status
    std::string ignored;         // SigIgn of /proc/self/status
};

StartState observe_start_state();

// Written whole under a temporary name and renamed, so a reader never sees
// half a report.
void write_report(const std::string& path, const nlohmann::json& report);

}  // namespace stand_in
