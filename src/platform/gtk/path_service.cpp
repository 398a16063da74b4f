/*
 * Answers where folders are on this desktop from three sources: environment variables, GLib's
 * lookups and the link to the running executable. `known_folder` is the broad entry point and
 * hands some of its cases to the narrower functions, so both ways of asking give the same path. A
 * folder that cannot be told comes back as a failed Result with a readable reason. A path in the
 * answer is no promise that the folder exists.
 */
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
    // The string belongs to the environment and is not freed; callers copy it into a path at once.
    // An empty value is refused too, as its first character is the terminator.
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

Result<fs::path> executable_path() {
    std::error_code failed;
    // The kernel's link names the running binary whatever argv[0] or the working directory says.
    // The error_code overload reports failure without throwing.
    fs::path executable = fs::read_symlink("/proc/self/exe", failed);
    if (failed) return fail("cannot tell the executable's path: " + failed.message());
    return executable;
}

Result<fs::path> special_dir(GUserDirectory directory, const char* name) {
    // GLib owns the string, so it is copied and never freed here. Null means that the user has no
    // such folder configured.
    const char* path = g_get_user_special_dir(directory);
    if (path == nullptr) return fail(std::string("the user has no ") + name + " folder");
    return fs::path(path);
}

}  // namespace

Result<fs::path> user_data_dir(std::string_view identifier) {
    // With XDG_DATA_HOME=/data and the identifier app this gives /data/app. If that variable is
    // unset or relative and HOME is /home/u, the next line gives /home/u/.local/share/app.
    if (const char* data_home = absolute_env("XDG_DATA_HOME")) return fs::path(data_home) / identifier;
    if (const char* home = absolute_env("HOME")) return fs::path(home) / ".local" / "share" / identifier;
    return fail("cannot tell the user's data folder: neither XDG_DATA_HOME nor HOME is an absolute path");
}

Result<fs::path> user_downloads_dir() { return special_dir(G_USER_DIRECTORY_DOWNLOAD, "Downloads"); }

Result<fs::path> bundle_resource_dir() {
    const Result<fs::path> executable = executable_path();
    if (!executable) return executable;
    // For /opt/app/bin/tool, `bin` is /opt/app/bin and the answer is /opt/app/Resources. For /tool
    // it is the root, which has no folder above it to hold the resources, so that fails.
    const fs::path bin = executable->parent_path();
    if (bin.empty() || bin == bin.root_path()) {
        return fail("the executable " + executable->string() + " is not inside a bundle folder");
    }
    return bin.parent_path() / "Resources";
}

Result<fs::path> known_folder(KnownFolder folder, std::string_view identifier) {
    // There is no default label, so a compiler can warn of an enumerator left out; a value outside
    // the enum falls through to the failure at the end.
    switch (folder) {
        case KnownFolder::Home:
            return fs::path(g_get_home_dir());
        case KnownFolder::Config:
            return fs::path(g_get_user_config_dir());
        case KnownFolder::Data:
            return fs::path(g_get_user_data_dir());
        case KnownFolder::Cache:
            return fs::path(g_get_user_cache_dir());
        case KnownFolder::Runtime:
            return fs::path(g_get_user_runtime_dir());
        case KnownFolder::Temp:
            return fs::path(g_get_tmp_dir());
        case KnownFolder::Desktop:
            return special_dir(G_USER_DIRECTORY_DESKTOP, "Desktop");
        case KnownFolder::Documents:
            return special_dir(G_USER_DIRECTORY_DOCUMENTS, "Documents");
        case KnownFolder::Downloads:
            return user_downloads_dir();
        case KnownFolder::Music:
            return special_dir(G_USER_DIRECTORY_MUSIC, "Music");
        case KnownFolder::Pictures:
            return special_dir(G_USER_DIRECTORY_PICTURES, "Pictures");
        case KnownFolder::Public:
            return special_dir(G_USER_DIRECTORY_PUBLIC_SHARE, "Public");
        case KnownFolder::Templates:
            return special_dir(G_USER_DIRECTORY_TEMPLATES, "Templates");
        case KnownFolder::Videos:
            return special_dir(G_USER_DIRECTORY_VIDEOS, "Videos");
        case KnownFolder::AppConfig:
            return fs::path(g_get_user_config_dir()) / identifier;
        case KnownFolder::AppData:
            // Unlike the config and cache cases around it, this one can fail, since it reads the
            // environment itself instead of taking GLib's answer.
            return user_data_dir(identifier);
        case KnownFolder::AppCache:
            return fs::path(g_get_user_cache_dir()) / identifier;
        case KnownFolder::Resource:
            return bundle_resource_dir();
        case KnownFolder::Executable: {
            Result<fs::path> executable = executable_path();
            if (!executable) return executable;
            return executable->parent_path();
        }
    }
    return fail("unknown folder");
}

}  // namespace quorvel::platform::gtk
