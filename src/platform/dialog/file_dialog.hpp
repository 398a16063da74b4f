#pragma once

// A native file dialog made with a builder and awaited from a task: the
// dialog shows on the main thread while the task waits suspended, holding no
// runtime thread.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/result.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel::platform::dialog {

class FileDialogBuilder {
public:
    // An empty builder: no title, filter, starting folder, file name or
    // parent.
    explicit FileDialogBuilder(App& app) : app_(app) {}

    FileDialogBuilder& set_title(std::string title);
    // Appended after the filters already added.
    FileDialogBuilder& add_filter(std::string name, std::vector<std::string> extensions);
    FileDialogBuilder& set_directory(std::filesystem::path directory);
    FileDialogBuilder& set_file_name(std::string name);
    FileDialogBuilder& set_parent(WindowPtr window);

    const FileDialogSpec& spec() const noexcept { return spec_; }

    // One folder, one file to open, one path to save to. An error only when
    // the dialog cannot be shown (no dialog component, no event loop).
    runtime::Task<Result<FileDialogAnswer>> pick_folder();
    runtime::Task<Result<FileDialogAnswer>> pick_file();
    runtime::Task<Result<FileDialogAnswer>> save_file();

private:
    runtime::Task<Result<FileDialogAnswer>> show(FileDialogKind kind);

    App& app_;
    FileDialogSpec spec_;
};

}  // namespace quorvel::platform::dialog
