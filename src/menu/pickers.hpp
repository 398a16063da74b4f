#pragma once

// The page commands that ask the user for a path through the native file
// dialogs: a folder, a job file to open, a place to save a job. Each answers
// the path as text, or null when the user cancels.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/app.hpp"
#include "platform/dialog/file_dialog.hpp"
#include "platform/result.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel::menu {

// Appends the filter "Brevitrace job", extension "brevitrace".
platform::dialog::FileDialogBuilder& add_job_filter(platform::dialog::FileDialogBuilder& builder);

// "Choose a folder" unless `title` is given; starts at `start` only when it
// names an existing entry.
runtime::Task<platform::Result<nlohmann::json>> pick_folder(platform::App& app, platform::WindowPtr window,
                                                            std::optional<std::string> title,
                                                            std::optional<std::string> start);
// "Open job", with the job filter.
runtime::Task<platform::Result<nlohmann::json>> pick_open_path(platform::App& app, platform::WindowPtr window);
// "Save job", with the job filter and `name` as the suggested file name.
runtime::Task<platform::Result<nlohmann::json>> pick_save_path(platform::App& app, platform::WindowPtr window,
                                                               std::string name);

}  // namespace quorvel::menu
