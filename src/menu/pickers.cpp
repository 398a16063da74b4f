/*
 * Shows the file dialogs for choosing a folder, opening a job and saving one, and turns their
 * answers into JSON replies. Each picker fills a builder that lives in its coroutine frame, awaits
 * the dialog and passes the answer through reply_of, so errors and empty answers look the same
 * from all three.
 */
#include "menu/pickers.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/text/utf8.hpp"

namespace quorvel::menu {
namespace {

using nlohmann::json;
using platform::dialog::FileDialogBuilder;

// Null for no answer; a path as text, each invalid UTF-8 sequence replaced
// by U+FFFD.
platform::Result<json> reply_of(platform::Result<platform::FileDialogAnswer> answer) {
    if (!answer) return platform::fail(answer.error());
    if (!answer->has_value()) return json(nullptr);
    return json(platform::to_utf8_lossy((*answer)->native()));
}

// Any kind of entry counts, symbolic links followed.
bool names_an_entry(const std::string& path) {
    std::error_code error;
    // The error_code form does not throw: a path that cannot be examined counts as missing.
    return std::filesystem::exists(path, error);
}

}  // namespace

// Shared by the open and save dialogs so that both offer the same file type. The extension stands
// here without its dot, unlike in kJobFileExtension.
FileDialogBuilder& add_job_filter(FileDialogBuilder& builder) {
    return builder.add_filter("Brevitrace job", {"brevitrace"});
}

runtime::Task<platform::Result<json>> pick_folder(platform::App& app, platform::WindowPtr window,
                                                  std::optional<std::string> title, std::optional<std::string> start) {
    FileDialogBuilder builder(app);
    builder.set_title(title ? std::move(*title) : "Choose a folder");
    builder.set_parent(std::move(window));
    // A start path that no longer names anything is left out, and the dialog opens without one.
    if (start && names_an_entry(*start)) builder.set_directory(std::move(*start));
    co_return reply_of(co_await builder.pick_folder());
}

runtime::Task<platform::Result<json>> pick_open_path(platform::App& app, platform::WindowPtr window) {
    FileDialogBuilder builder(app);
    builder.set_title("Open job");
    add_job_filter(builder);
    builder.set_parent(std::move(window));
    co_return reply_of(co_await builder.pick_file());
}

runtime::Task<platform::Result<json>> pick_save_path(platform::App& app, platform::WindowPtr window, std::string name) {
    FileDialogBuilder builder(app);
    builder.set_title("Save job");
    builder.set_file_name(std::move(name));
    add_job_filter(builder);
    builder.set_parent(std::move(window));
    co_return reply_of(co_await builder.save_file());
}

}  // namespace quorvel::menu
