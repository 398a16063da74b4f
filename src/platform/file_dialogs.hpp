#pragma once

// The window shell's native file dialogs, as its backend shows them. The
// system's code reaches them through dialog/file_dialog.hpp, which awaits
// the answer from the runtime.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.hpp"

namespace quorvel::platform {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

enum class FileDialogKind { PickFolder, OpenFile, SaveFile };

struct FileDialogSpec {
    FileDialogKind kind = FileDialogKind::OpenFile;
    std::optional<std::string> title;
    std::vector<FileFilter> filters;
    std::optional<std::filesystem::path> directory;
    std::optional<std::string> file_name;
    // The window the dialog belongs to; none for a dialog of its own.
    WindowPtr parent;
};

// The chosen path; nothing when the user cancelled, when the dialog's window
// closed, or when the answer is no file path.
using FileDialogAnswer = std::optional<std::filesystem::path>;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // MAIN THREAD ONLY. Shows the dialog and returns at once; `done` runs
    // once, on the main thread, with the answer.
    virtual void show(FileDialogSpec spec, std::function<void(FileDialogAnswer)> done) = 0;
};

}  // namespace quorvel::platform
