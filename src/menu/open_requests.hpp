#pragma once

// Job-file open requests. They come from the launch arguments, from the
// files the desktop asks the application to open, and from later launches,
// and all end in `handle_open_path`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel::menu {

inline constexpr std::string_view kJobFileExtension = ".brevitrace";

// Whether `path` names a job file: lower-cased by the full Unicode mapping,
// it ends with the extension. Nothing else is tested.
bool is_job_file_path(std::string_view path);

// The local path that an address the desktop asked us to open names: its
// path segments percent-decoded, each after a "/", read as UTF-8 with
// U+FFFD for bad bytes. Nothing when the address names no local file (its
// host is neither absent nor "localhost", or its path is not hierarchical).
std::optional<std::string> path_of_address(std::string_view address);

// Hands a job file to the engine page of the target window, which it brings
// to the front, as the hook command "openPath"; without such a page, keeps
// it in `PendingOpen` until a page takes it. Any other path is dropped. The
// path goes on exactly as received. Main thread.
void handle_open_path(platform::App& app, std::string path);

// A later launch: unminimizes and focuses the window "main", then hands on
// each argument after the program path, in order, in one hop to the main
// thread. The working folder is not used: a relative path goes on as given.
runtime::Task<void> on_second_instance(platform::App& app, std::vector<std::string> args, std::string cwd);

// What the single-instance component calls, on the main thread: starts
// `on_second_instance` on the runtime.
void start_second_instance(platform::App& app, std::vector<std::string> args, std::string cwd);

}  // namespace quorvel::menu
