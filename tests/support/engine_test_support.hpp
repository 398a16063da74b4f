#pragma once

// Shared by the engine tests: the stand-in engine's switches set through the
// environment, scratch folders, and running tasks to completion.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/shell.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/log_capture.hpp"

namespace quorvel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Environment variables set for one test and restored afterwards.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

    void set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
    }

private:
    void save(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "quorvel-engine-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline fs::path stand_in_path() { return QUORVEL_STAND_IN_ENGINE; }

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stand-in writes its report before it announces; an engine that never
// announces still writes it, so tests may have to wait for it.
inline nlohmann::json wait_for_report(const fs::path& path, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return nlohmann::json::parse(read_file(path), nullptr, false);
}

inline std::string with_port(std::string text, int port) {
    const std::string placeholder = "{port}";
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), std::to_string(port));
    }
    return text;
}

// Waits for a child of this process and returns its wait status; nothing
// when it is not (or no longer) our child.
inline std::optional<int> reap(pid_t pid) {
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got != pid) return std::nullopt;
    return status;
}

inline bool already_reaped(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Polls, reaping nothing itself, until `pid` is gone for good: no child of
// ours, neither running nor a zombie, and no entry in /proc.
inline bool reaped_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t info{};
        const bool no_child =
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
        if (no_child && !fs::exists("/proc/" + std::to_string(pid))) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// The state letter of /proc/<pid>/stat ('R', 'S', 'Z' ...); nothing when the
// process is gone.
inline std::optional<char> process_state(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name is in parentheses and may hold blanks.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return std::nullopt;
    return stat[name_end + 2];
}

// Runs a task on the runtime and waits for it, up to a generous guard.
template <class T>
T run_task(runtime::Runtime& rt, runtime::Task<T> task, std::chrono::seconds guard = 60s) {
    auto done = asio::co_spawn(rt.executor(), std::move(task), asio::use_future);
    if (done.wait_for(guard) != std::future_status::ready) {
        ADD_FAILURE() << "task did not finish within " << guard.count() << " s";
        std::abort();  // the task still uses this test's state
    }
    return done.get();
}

// Table rows print as their name in test listings; bring it in with
// `using quorvel::testing::PrintTo;` where the row type is declared.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

inline std::shared_ptr<Shell> make_shell() {
    return std::make_shared<Shell>(std::make_shared<EngineStatusSender>(EngineStarting{}));
}

}  // namespace quorvel::testing
