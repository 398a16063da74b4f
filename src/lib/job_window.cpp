/*
 * Opens a further window on the engine's session address. The address is copied out of the engine
 * slot first, then the window gets its number and settings, and the main thread builds it.
 * Problems end up in the log, because the task returns nothing to its caller.
 */
#include "lib/job_window.hpp"

#include <optional>
#include <string>

#include "lib/open_app.hpp"
#include "lib/shell.hpp"
#include "lib/window_rules.hpp"
#include "platform/log/log.hpp"
#include "platform/text/url.hpp"

namespace quorvel {
namespace {

void warn(const std::string& failure) {
    log::warn(log::kLib, [&] { return "new window: " + failure; });
}

}  // namespace

std::atomic<std::uint32_t> NEXT_JOB_NUMBER{1};

runtime::Task<void> open_job_window(platform::App& app) {
    std::optional<std::string> address;
    if (auto shell = app.state().get<Shell>()) {
        // The lock lasts only for this block, so the slot is not held while the window is being
        // built.
        auto slot = co_await shell->engine_slot.lock();
        if (slot->has_value()) address = session_address(**slot);
    }
    if (!address) {
        log::info(log::kLib, "new window: the drawing engine is not running");
        co_return;
    }

    // The first window is "job-1". An address that fails to parse has already used up its number,
    // so labels can have gaps.
    const std::uint32_t number = NEXT_JOB_NUMBER.fetch_add(1);
    if (auto parsed = platform::parse_url(*address); !parsed) {
        warn(parsed.error());
        co_return;
    }
    std::optional<std::filesystem::path> downloads;
    if (auto folder = app.downloads_dir()) downloads = std::move(folder).value();

    platform::WindowSpec spec;
    spec.label = "job-" + std::to_string(number);
    spec.address = platform::ExternalUrl{*address};
    apply_window_settings(spec, &job_navigation_allowed, std::move(downloads));

    // Built on the main thread while this task waits suspended; the window
    // stays open without anything further from here.
    auto build = [&app, spec = std::move(spec)] { return app.build_window(spec); };
    auto built = co_await app.main_thread().ask(std::move(build));
    // Two layers can fail: the outer result covers the request to the main thread, the inner one
    // the building of the window.
    if (!built) {
        warn(built.error());
    } else if (!built.value()) {
        warn(built.value().error());
    }
}

}  // namespace quorvel
