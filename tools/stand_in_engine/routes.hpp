#pragma once

// The stand-in's HTTP interface: the engine's own routes and the recording
// and control routes for tests under /__test/.

#include <httplib.h>

#include <string>

#include "recorder.hpp"
#include "shutdown.hpp"
#include "switches.hpp"

namespace stand_in {

struct RouteContext {
    const Switches& switches;
    const std::string& token;
    Recorder& recorder;
    Shutdown& shutdown;
};

// `context` must outlive the server.
void add_routes(httplib::Server& server, const RouteContext& context);

}  // namespace stand_in
