#pragma once

// Job-file open requests. They come from the launch arguments, from the
// files the desktop asks the application to open, and from later launches,
// and all end in `handle_open_path`.

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace quorvel::menu
