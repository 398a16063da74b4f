// The stand-in drawing engine. It keeps every point of the engine's contract
// with the shell: started with "--shell" and QUORVEL_TOKEN, it listens on
// 127.0.0.1, announces its address on standard output, answers the health
// probe, serves a session page with the page hook, and exits on the quit
// request or when its standard input closes. Switches in its environment
// (switches.hpp) make it misbehave for tests.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "output.hpp"
#include "recorder.hpp"
#include "routes.hpp"
#include "shutdown.hpp"
#include "startup_report.hpp"
#include "switches.hpp"

namespace {

using namespace std::chrono_literals;

// A port that is free now, for a server that starts listening later; until
// then connections to it are refused.
int pick_free_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
}

std::string announcement(const stand_in::Switches& switches, int port) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    if (!switches.announce_text) return "QUORVEL_LISTEN " + url + "\n";
    std::string text = *switches.announce_text;
    const std::string placeholder = "{port}";
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), std::to_string(port));
    }
    return text;
}

[[noreturn]] void leave(const std::string& reason) {
    stand_in::say(reason + "; exiting");
    // Lets the last answer reach the shell before the process goes.
    std::this_thread::sleep_for(100ms);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const stand_in::StartState start = stand_in::observe_start_state();
    const stand_in::Switches switches = stand_in::read_switches();
    const char* token_variable = std::getenv("QUORVEL_TOKEN");
    const std::string token = token_variable != nullptr ? token_variable : "";

    stand_in::say("starting, pid " + std::to_string(::getpid()));

    if (switches.exit_before_announce) {
        std::fprintf(stderr, "stand-in: exiting with status %d before announcing\n", *switches.exit_before_announce);
        std::fflush(stderr);
        std::_Exit(*switches.exit_before_announce);
    }
    if (switches.signal_before_announce) {
        std::fprintf(stderr, "stand-in: raising signal %d before announcing\n", *switches.signal_before_announce);
        std::fflush(stderr);
        ::raise(*switches.signal_before_announce);
    }

    stand_in::Recorder recorder;
    stand_in::Shutdown shutdown;
    httplib::Server server;
    const stand_in::RouteContext context{switches, token, recorder, shutdown};
    stand_in::add_routes(server, context);

    const int port = switches.refuse_ms > 0 ? pick_free_port() : server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "stand-in: cannot listen on 127.0.0.1\n");
        return 1;
    }

    if (switches.report_path) {
        nlohmann::json arguments = nlohmann::json::array();
        for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
        stand_in::write_report(*switches.report_path, {{"argv", arguments},
                                                       {"token", token_variable != nullptr ? token : nullptr},
                                                       {"descriptors", start.descriptors},
                                                       {"sig_blk", start.blocked},
                                                       {"sig_ign", start.ignored},
                                                       {"pid", ::getpid()},
                                                       {"port", port}});
    }

    std::thread serving([&] {
        if (switches.refuse_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(switches.refuse_ms));
            if (!server.bind_to_port("127.0.0.1", port)) {
                stand_in::say("cannot listen on port " + std::to_string(port));
                return;
            }
        }
        server.listen_after_bind();
    });
    serving.detach();

    std::this_thread::sleep_for(std::chrono::milliseconds(switches.announce_delay_ms));
    stand_in::write_out(announcement(switches, port));
    stand_in::say("serving the drawing interface on port " + std::to_string(port));
    if (switches.exit_after_announce) std::_Exit(0);

    std::thread([&] {
        char buffer[256];
        for (;;) {
            const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (count > 0 || (count < 0 && errno == EINTR)) continue;
            break;
        }
        if (switches.ignore_stdin_eof) {
            stand_in::say("standard input closed; ignoring it");
            return;
        }
        shutdown.request("standard input closed");
    }).detach();

    leave(shutdown.wait());
}
