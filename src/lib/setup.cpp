/*
 * Prepares a run step by step: data and log folders, log sink, shared Shell, menu bar, main window
 * and finally the engine task. A failure with the folders, menu bar or window is returned and
 * skips the remaining steps. The log file, downloads folder and resource folder may be unavailable
 * without stopping the start.
 */
#include "lib/setup.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "config/identity.hpp"
#include "engine/engine_task.hpp"
#include "lib/main_window.hpp"
#include "lib/shell.hpp"
#include "lib/shell_logger.hpp"
#include "menu/menu_bar.hpp"
#include "platform/log/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/utf8.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

platform::Result<fs::path> choose_data_folder(platform::App& app) {
    // The variable is taken as it stands, empty included; only text that is
    // not valid UTF-8 sends us to the per-user folder.
    if (const char* value = std::getenv("QUORVEL_SHELL_DATA"); value != nullptr && platform::is_valid_utf8(value)) {
        return fs::path(value);
    }
    return app.data_dir();
}

// Drops the error text, for folders the program can do without.
template <class T>
std::optional<T> optional_of(platform::Result<T> result) {
    if (!result) return std::nullopt;
    return std::move(result).value();
}

}  // namespace

platform::Status setup(platform::App& app) {
    auto data_folder = choose_data_folder(app);
    if (!data_folder) return platform::fail(data_folder.error());

    const fs::path log_folder = *data_folder / "logs";
    std::error_code created;
    fs::create_directories(log_folder, created);
    // The error code is tested rather than the return value, which is also false when the folder
    // already exists.
    if (created) return platform::fail(log_folder.string() + ": " + created.message());

    if (auto file = open_shell_log(log_folder / "shell.log")) {
        log::set_sink(std::make_unique<ShellLogger>(std::move(file).value()));
        log::set_max_level(log::Level::Info);
    }

    log::info(log::kLib, [&] {
        return "quorvel shell " + std::string(config::kVersion) + " starting; data " +
               platform::to_utf8_lossy(data_folder->native());
    });

    // The channel starts out as EngineStarting, so an open_app call that arrives before the engine
    // task has published anything waits instead of failing.
    auto status = std::make_shared<EngineStatusSender>(EngineStarting{});
    auto shell = std::make_shared<Shell>(std::move(status));
    // Registered before the window is created, because its page may call open_app, which needs the
    // Shell.
    app.state().manage(shell);

    if (auto menu_bar = menu::install_menu_bar(app); !menu_bar) return menu_bar;

    auto downloads = optional_of(app.downloads_dir());
    auto window = create_main_window(app, std::move(downloads));
    if (!window) return platform::fail(window.error());

    auto resources = optional_of(app.resource_dir());
    // Spawned last, so a failed menu bar or window leaves no engine running.
    app.runtime().spawn(engine::run_engine(app.runtime(), log_folder, std::move(resources), std::move(shell)),
                        "run_engine");
    return {};
}

}  // namespace quorvel
