#include "platform/gtk/path_service.hpp"

#include <glib.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace quorvel::platform::gtk {
namespace {

namespace fs = std::filesystem;

// An environment value usable as a base folder: set and absolute (the XDG
// rules ignore relative values).
const char* absolute_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

Result<fs::path> user_data_dir(std::string_view identifier) {
    if (const char* data_home = absolute_env("XDG_DATA_HOME")) return fs::path(data_home) / identifier;
    if (const char* home = absolute_env("HOME")) return fs::path(home) / ".local" / "share" / identifier;
    return fail("cannot tell the user's data folder: neither XDG_DATA_HOME nor HOME is an absolute path");
}

Result<fs::path> user_downloads_dir() {
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (downloads == nullptr) return fail("the user has no Downloads folder");
    return fs::path(downloads);
}

Result<fs::path> bundle_resource_dir() {
    std::error_code failed;
    const fs::path executable = fs::read_symlink("/proc/self/exe", failed);
    if (failed) return fail("cannot tell the executable's path: " + failed.message());
    const fs::path bin = executable.parent_path();
    if (bin.empty() || bin == bin.root_path()) {
        return fail("the executable " + executable.string() + " is not inside a bundle folder");
    }
    return bin.parent_path() / "Resources";
}

}  // namespace quorvel::platform::gtk
