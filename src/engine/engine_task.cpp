#include "engine/engine_task.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/engine_client.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_reap.hpp"
#include "platform/log/log.hpp"

namespace quorvel::engine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kStopLimit = std::chrono::seconds(12);
constexpr std::chrono::milliseconds kStopPoll = std::chrono::milliseconds(100);

// Healthy only when the body is a JSON object whose "ok" is the boolean
// true; the status code does not matter.
bool is_healthy(const platform::Result<platform::HttpResponse>& answer) {
    if (!answer) return false;
    const auto body = nlohmann::json::parse(answer->body, nullptr, false);
    if (!body.is_object()) return false;
    const auto ok = body.find("ok");
    return ok != body.end() && ok->is_boolean() && ok->get<bool>();
}

runtime::Task<platform::Status> probe_health(runtime::Runtime& runtime, std::string base_url, std::string token,
                                             ProbeLimits limits) {
    // Shared with the blocking jobs, which must not outlive what they use.
    auto client = std::make_shared<platform::HttpClient>(engine_client(token));
    const std::string url = base_url + "api/health";
    const auto deadline = Clock::now() + limits.deadline;
    // Jobs are named, not temporaries of the co_await: GCC 12 destroys such
    // temporaries twice.
    const auto probe = [client, url] { return client->get(url); };
    for (;;) {
        auto answer = co_await runtime.blocking(probe);
        if (answer && is_healthy(*answer)) co_return platform::Status{};
        // Tested only after a failed probe, so the last one may run its full
        // request limit past the deadline.
        if (Clock::now() > deadline) co_return platform::fail("the drawing engine is not answering");
        co_await runtime::sleep_for(limits.interval);
    }
}

void publish_failure(EngineState& shell, std::string message) {
    log::error(log::kLib, [&] { return "engine failed: " + message; });
    shell.status->publish(EngineFailed{std::move(message)});
}

// A failed test counts as "not yet".
bool has_exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

runtime::Task<void> run_engine(runtime::Runtime& runtime, fs::path log_dir, std::optional<fs::path> resource_dir,
                               std::shared_ptr<EngineState> shell) {
    co_await run_engine(runtime, std::move(log_dir), std::move(resource_dir), std::move(shell), ProbeLimits{});
}

runtime::Task<void> run_engine(runtime::Runtime& runtime, fs::path log_dir, std::optional<fs::path> resource_dir,
                               std::shared_ptr<EngineState> shell, ProbeLimits limits) {
    auto launch = [&runtime, log_dir = std::move(log_dir), resource_dir = std::move(resource_dir)] {
        return start_engine(runtime, log_dir, resource_dir);
    };
    auto launched = co_await runtime.blocking(std::move(launch));
    if (!launched) {
        publish_failure(*shell, launched.error());
        co_return;
    }
    if (!*launched) {
        publish_failure(*shell, launched->error());
        co_return;
    }

    std::optional<EngineHandle> handle(std::move(*launched).value());
    auto probed = co_await probe_health(runtime, handle->base_url, handle->token, limits);
    if (!probed) {
        // Dropping the handle closes the engine's standard input; the engine
        // is left to end by itself and reaped when it does.
        const ChildProcess child = handle->child;
        handle.reset();
        reap_in_background(runtime, child);
        publish_failure(*shell, probed.error());
        co_return;
    }

    log::info(log::kLib, [&] { return "engine ready at " + handle->base_url; });
    {
        auto slot = co_await shell->engine_slot.lock();
        slot->emplace(std::move(*handle));
    }
    // Only after the slot is unlocked: whoever sees Ready finds the handle.
    shell->status->publish(EngineReady{});
}

runtime::Task<void> stop_engine(runtime::Runtime& runtime, EngineState& shell) {
    std::optional<EngineHandle> handle;
    {
        auto slot = co_await shell.engine_slot.lock();
        handle = std::exchange(*slot, std::nullopt);
    }
    if (!handle) co_return;

    {
        auto client = std::make_shared<platform::HttpClient>(engine_client(handle->token));
        const std::string url = handle->base_url + "api/desktop/quit";
        // The answer and any failure are of no interest: the wait below
        // decides what happens next.
        auto request = [client, url] { return client->post(url, {{"X-Quorvel-Desktop", "1"}}); };
        static_cast<void>(co_await runtime.blocking(std::move(request)));
    }
    handle->stdin_pipe.reset();

    const auto deadline = Clock::now() + kStopLimit;
    while (Clock::now() < deadline) {
        if (has_exited(handle->child.pid)) co_return;
        co_await runtime::sleep_for(kStopPoll);
    }

    log::warn(log::kEngine, "engine did not stop in time; killing it");
    const pid_t pid = handle->child.pid;
    ::kill(pid, SIGKILL);
    auto reap = [pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    static_cast<void>(co_await runtime.blocking(std::move(reap)));
}

}  // namespace quorvel::engine
