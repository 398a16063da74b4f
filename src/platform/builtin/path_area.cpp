// The path area: the desktop's known folders and side executables, and path
// text taken apart and put together.

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/builtin/areas.hpp"
#include "platform/builtin/call_args.hpp"
#include "platform/builtin/path_text.hpp"

namespace quorvel::platform::builtin {
namespace {

using nlohmann::json;

// The folders a page may name, by the names it uses.
constexpr std::array<std::pair<std::string_view, KnownFolder>, 18> kFolderNames = {{
    {"home", KnownFolder::Home},
    {"config", KnownFolder::Config},
    {"data", KnownFolder::Data},
    {"cache", KnownFolder::Cache},
    {"runtime", KnownFolder::Runtime},
    {"temp", KnownFolder::Temp},
    {"desktop", KnownFolder::Desktop},
    {"documents", KnownFolder::Documents},
    {"downloads", KnownFolder::Downloads},
    {"music", KnownFolder::Music},
    {"pictures", KnownFolder::Pictures},
    {"public", KnownFolder::Public},
    {"templates", KnownFolder::Templates},
    {"videos", KnownFolder::Videos},
    {"app_config", KnownFolder::AppConfig},
    {"app_data", KnownFolder::AppData},
    {"app_cache", KnownFolder::AppCache},
    {"resource", KnownFolder::Resource},
}};

// Passes a failed lookup on with its own error, so callers need not test the result first.
Result<json> path_answer(Result<std::filesystem::path> path) {
    if (!path) return fail(path.error());
    return json(path->string());
}

// {folder, path?}: the known folder, or a path inside it. A path that is
// absolute or climbs out of the folder is refused.
Result<json> resolve_known_folder(App& app, const PageCall& call) {
    const CallArgs args(call);
    const Result<std::string> name = args.text("folder");
    if (!name) return fail(name.error());
    // The match is exact, case included. The executables' folder is not in the table, so a page
    // cannot name it here; only `resolve_side_executable` uses it.
    const auto known = std::ranges::find(kFolderNames, *name, &std::pair<std::string_view, KnownFolder>::first);
    if (known == kFolderNames.end()) return args.invalid("folder", "unknown folder `" + *name + "`");
    const Result<std::optional<std::string>> inside = args.optional_text("path");
    if (!inside) return fail(inside.error());
    Result<std::filesystem::path> folder = app.known_folder(known->second);
    // Covers two cases at once: a folder that could not be found, and a call that wants the folder
    // itself.
    if (!folder || !inside->has_value()) return path_answer(std::move(folder));
    // Normalized before the test, so that a climb hidden in the middle shows at the front:
    // `a/../../b` becomes `../b` and is refused, while `a/../b` becomes `b` and passes. A name
    // that merely begins with two dots, such as `..b`, passes too.
    const std::string relative = normalize_path(**inside);
    if (path_is_absolute(relative) || relative == ".." || relative.starts_with("../")) {
        return args.invalid("path", "the path must stay inside the folder");
    }
    // An empty `path` normalizes to `.` and gives the folder without an added separator;
    // `notes/a.txt` is appended to it.
    return json(relative == "." ? folder->string() : join_paths({folder->string(), relative}));
}

// {name}: where an executable shipped beside this one is.
Result<json> resolve_side_executable(App& app, const PageCall& call) {
    const CallArgs args(call);
    const Result<std::string> name = args.text("name");
    if (!name) return fail(name.error());
    // Only a single name may pass: appending an absolute path with `/` would replace the folder
    // altogether, and `..` would leave it.
    if (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos) {
        return args.invalid("name", "expected a file name");
    }
    Result<std::filesystem::path> folder = app.known_folder(KnownFolder::Executable);
    if (!folder) return fail(folder.error());
    // Put together without looking at the disk, so an answer does not mean that the file exists.
    return json((*folder / *name).string());
}

// {paths}: works from the right, as a shell would after a series of folder changes, so a later
// absolute part discards those before it.
Result<json> resolve(App&, const PageCall& call) {
    const Result<std::vector<std::string>> paths = CallArgs(call).texts("paths");
    if (!paths) return fail(paths.error());
    std::error_code failed;
    // The overload with an error code reports failure without throwing. The current folder is read
    // even when an absolute part makes it unneeded, so its failure fails the call in that case
    // too.
    const std::filesystem::path current = std::filesystem::current_path(failed);
    if (failed) return fail("cannot tell the current folder: " + failed.message());
    return json(resolve_paths(*paths, current.string()));
}

// {paths}: an absolute part gets no special treatment here: `a` and `/b` join to `a/b`, where
// `resolve` would give `/b`.
Result<json> join(App&, const PageCall& call) {
    const Result<std::vector<std::string>> paths = CallArgs(call).texts("paths");
    if (!paths) return fail(paths.error());
    return json(join_paths(*paths));
}

// {path}: what one path says.
template <auto Read>
Result<json> path_part(App&, const PageCall& call) {
    // `Read` is fixed at compile time, which makes each instance a plain function that fits the
    // table. Its result may be text or, for `path_is_absolute`, a boolean; the JSON value takes
    // either.
    const Result<std::string> path = CallArgs(call).text("path");
    if (!path) return fail(path.error());
    return json(Read(*path));
}

// {path, suffix?}
Result<json> basename(App&, const PageCall& call) {
    // Has a body of its own because `path_part` calls its function with the path alone and has no
    // place for a suffix.
    const CallArgs args(call);
    const Result<std::string> path = args.text("path");
    if (!path) return fail(path.error());
    const Result<std::optional<std::string>> suffix = args.optional_text("suffix");
    if (!suffix) return fail(suffix.error());
    // An absent or null suffix becomes empty text, which removes nothing: `a/b.txt` gives `b.txt`,
    // and with the suffix `.txt` it gives `b`.
    return json(path_basename(*path, suffix->value_or("")));
}

constexpr AreaCommand kCommands[] = {
    {"resolve_known_folder", true, resolve_known_folder},
    {"resolve_side_executable", true, resolve_side_executable},
    {"resolve", true, resolve},
    {"normalize", true, path_part<normalize_path>},
    {"join", true, join},
    {"dirname", true, path_part<path_dirname>},
    {"extname", true, path_part<path_extname>},
    {"basename", true, basename},
    {"is_absolute", true, path_part<path_is_absolute>},
};

}  // namespace

std::span<const AreaCommand> path_commands() { return kCommands; }

}  // namespace quorvel::platform::builtin
