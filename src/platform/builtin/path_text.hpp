#pragma once

// Paths as text, the way POSIX systems read them: "/" separates, a leading
// "/" makes a path absolute, "." and ".." name the folder itself and its
// parent. Nothing here touches the file system.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform::builtin {

// Removes "." segments, doubled separators and ".." after a name; keeps a
// trailing "/". The empty path is ".".
std::string normalize_path(std::string_view path);
// The non-empty parts joined with "/", normalized; "." when none is left.
std::string join_paths(const std::vector<std::string>& parts);
// The absolute path that the parts name, read right to left until one is
// absolute, else against `base` (absolute); normalized, without a trailing "/".
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view base);
// The folder part: "." for a bare name, "/" for a name at the root.
std::string path_dirname(std::string_view path);
// The last name, without trailing separators and, when it ends so and is
// longer, without `suffix`.
std::string path_basename(std::string_view path, std::string_view suffix = {});
// From the last "." of the last name on; empty when that name has none
// after its first character.
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path) noexcept;

}  // namespace quorvel::platform::builtin
