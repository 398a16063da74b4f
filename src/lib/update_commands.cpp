/*
 * Looks for a newer version of the application and, on request, installs it, with an updater built
 * anew for each call. Both commands build, then check, and stop at the first failure. The check
 * logs the failure and answers null, while the install returns the error text.
 */
#include "lib/update_commands.hpp"

#include <string>

#include "engine/engine_task.hpp"
#include "lib/shell.hpp"
#include "platform/log/log.hpp"
#include "platform/updater/updater.hpp"

namespace quorvel {

using nlohmann::json;
using platform::updater::Updater;

namespace {

void warn_check_failed(const std::string& text) {
    log::warn(log::kLib, [&] { return "update check failed: " + text; });
}

}  // namespace

runtime::Task<platform::Result<json>> update_check(platform::App& app) {
    auto updater = Updater::build(app);
    if (!updater) {
        warn_check_failed(updater.error());
        co_return json(nullptr);
    }
    auto update = co_await updater->check();
    if (!update) {
        warn_check_failed(update.error());
        co_return json(nullptr);
    }
    // Two layers: the outer result tells whether the check worked, the inner optional whether it
    // found a version.
    if (!update->has_value()) co_return json(nullptr);
    co_return json((*update)->version.to_string());
}

runtime::Task<std::optional<platform::Result<json>>> update_install(platform::App& app) {
    auto updater = Updater::build(app);
    if (!updater) co_return platform::fail(updater.error());
    auto update = co_await updater->check();
    if (!update) co_return platform::fail(update.error());
    // A JSON null is still a reply; only the empty optional at the end stands for none.
    if (!update->has_value()) co_return json(nullptr);
    if (platform::Status installed = co_await updater->download_and_install(**update); !installed) {
        co_return platform::fail(installed.error());
    }
    // No way back from here: the engine goes, then the application restarts.
    if (auto shell = app.state().get<Shell>()) co_await engine::stop_engine(app.runtime(), *shell);
    app.restart();
    co_return std::nullopt;
}

}  // namespace quorvel
