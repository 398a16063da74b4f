#include "engine/engine_launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/engine_reap.hpp"
#include "engine/engine_stdout.hpp"
#include "platform/log/log.hpp"
#include "platform/os/fd.hpp"
#include "platform/os/stop_program.hpp"
#include "platform/text/utf8.hpp"

extern char** environ;

namespace quorvel::engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMissingEngine =
    "The drawing engine is missing from this installation. Reinstall Brevitrace.";
constexpr std::string_view kTokenVariable = "QUORVEL_TOKEN=";

std::optional<fs::path> choose_executable(const std::optional<fs::path>& resource_dir) {
    // The variable is used as given, even empty: a wrong value shows as a
    // failed start rather than being second-guessed here.
    if (const char* chosen = std::getenv("QUORVEL_ENGINE"); chosen != nullptr && platform::is_valid_utf8(chosen)) {
        return fs::path(chosen);
    }
    if (!resource_dir) return std::nullopt;
    fs::path bundled = *resource_dir / "engine" / "quorvel";
    std::error_code ignored;
    if (!fs::is_regular_file(bundled, ignored)) return std::nullopt;
    return bundled;
}

std::string describe_wait_status(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        return "signal: " + std::to_string(signal) + (name != nullptr ? std::string(" (SIG") + name + ")" : "");
    }
    return "exit status: " + std::to_string(WEXITSTATUS(status));
}

std::string error_text(int error) { return strerror(error); }

platform::Error cannot_start(int error) {
    return platform::fail("cannot start the drawing engine: " + error_text(error));
}

// The shell's environment with the token in place of any inherited one.
std::vector<std::string> engine_environment(const std::string& token) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with(kTokenVariable)) entries.emplace_back(*entry);
    }
    entries.push_back(std::string(kTokenVariable) + token);
    return entries;
}

struct Pipe {
    platform::UniqueFd read_end;
    platform::UniqueFd write_end;
};

std::optional<Pipe> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    return Pipe{platform::UniqueFd(ends[0]), platform::UniqueFd(ends[1])};
}

// A posix_spawn object, destroyed with the scope that made it.
template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
public:
    SpawnObject() { Init(&object_); }
    ~SpawnObject() { Destroy(&object_); }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    T* get() { return &object_; }

private:
    T object_;
};

using SpawnFileActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

struct Spawned {
    pid_t pid;
    platform::UniqueFd stdin_write;
    platform::UniqueFd stdout_read;
};

// Starts the engine with only its three standard descriptors, default signal
// dispositions and an empty signal mask, whatever the shell holds, ignores or
// blocks.
platform::Result<Spawned> spawn_engine(const fs::path& executable, const std::string& token, int stderr_fd) {
    auto input = make_pipe();
    if (!input) return cannot_start(errno);
    auto output = make_pipe();
    if (!output) return cannot_start(errno);

    SpawnFileActions actions;
    // dup2 onto 0..2 clears close-on-exec there; every other descriptor goes,
    // also those that libraries opened without close-on-exec.
    if (int rc = posix_spawn_file_actions_adddup2(actions.get(), input->read_end.get(), STDIN_FILENO); rc != 0) {
        return cannot_start(rc);
    }
    if (int rc = posix_spawn_file_actions_adddup2(actions.get(), output->write_end.get(), STDOUT_FILENO); rc != 0) {
        return cannot_start(rc);
    }
    if (int rc = posix_spawn_file_actions_adddup2(actions.get(), stderr_fd, STDERR_FILENO); rc != 0) {
        return cannot_start(rc);
    }
    if (int rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3); rc != 0) return cannot_start(rc);

    SpawnAttributes attributes;
    sigset_t empty;
    sigset_t all;
    sigemptyset(&empty);
    sigfillset(&all);
    posix_spawnattr_setsigmask(attributes.get(), &empty);
    posix_spawnattr_setsigdefault(attributes.get(), &all);
    if (int rc = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF); rc != 0) {
        return cannot_start(rc);
    }

    std::string program = executable.native();
    std::string shell_flag = "--shell";
    std::array<char*, 3> argv = {program.data(), shell_flag.data(), nullptr};
    std::vector<std::string> environment = engine_environment(token);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // posix_spawn, not posix_spawnp: the path is taken as given. glibc
    // reports a failed exec (a missing file, an empty path) as the result.
    pid_t pid = -1;
    if (int rc = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
        rc != 0) {
        return cannot_start(rc);
    }
    return Spawned{pid, std::move(input->write_end), std::move(output->read_end)};
}

}  // namespace

std::string make_token() {
    std::array<unsigned char, 32> bytes;
    if (::getentropy(bytes.data(), bytes.size()) != 0) {
        platform::stop_program("OS random numbers: " + error_text(errno));
    }
    constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    token.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        token.push_back(kDigits[byte >> 4]);
        token.push_back(kDigits[byte & 0x0F]);
    }
    return token;
}

platform::Result<EngineHandle> start_engine(runtime::Runtime& runtime, const fs::path& log_dir,
                                            const std::optional<fs::path>& resource_dir) {
    return start_engine(runtime, log_dir, resource_dir, LaunchLimits{});
}

platform::Result<EngineHandle> start_engine(runtime::Runtime& runtime, const fs::path& log_dir,
                                            const std::optional<fs::path>& resource_dir, const LaunchLimits& limits) {
    const auto executable = choose_executable(resource_dir);
    if (!executable) return platform::fail(std::string(kMissingEngine));
    log::info(log::kLib, [&] { return "engine: " + platform::to_utf8_lossy(executable->native()); });

    std::string token = make_token();

    std::error_code ignored;
    fs::create_directories(log_dir, ignored);
    const fs::path capture_path = log_dir / "engine-stderr.log";
    // Only the engine keeps the capture file open; ours goes once handed over.
    platform::UniqueFd capture(::open(capture_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!capture) return platform::fail(error_text(errno));

    auto spawned = spawn_engine(*executable, token, capture.get());
    if (!spawned) return platform::fail(spawned.error());
    capture.reset();

    auto [sender, receiver] = make_address_channel();
    // Detached: the reader lives as long as the engine's standard output,
    // which may outlast this launch and even the handle (after a failed
    // health probe the engine keeps running and its output is still logged).
    std::thread(read_engine_stdout, std::move(sender), std::move(spawned->stdout_read)).detach();

    const pid_t pid = spawned->pid;
    const auto deadline = std::chrono::steady_clock::now() + limits.wait_limit;
    for (;;) {
        if (auto address = receiver.wait_for(limits.poll_interval)) {
            return EngineHandle{std::move(*address), std::move(token), ChildProcess{pid},
                                std::move(spawned->stdin_write)};
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return platform::fail("the drawing engine stopped during start-up (" + describe_wait_status(status) +
                                  "); see " + platform::to_utf8_lossy(capture_path.native()));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            // Not waited for here: the message goes out at once.
            reap_in_background(runtime, ChildProcess{pid});
            return platform::fail("the drawing engine did not start within 3 minutes");
        }
    }
}

}  // namespace quorvel::engine
