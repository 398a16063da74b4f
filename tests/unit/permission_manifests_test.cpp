// The permission manifests: the program's own, the window shell's areas and
// components, and what their sets expand to.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config/build_context.hpp"
#include "platform/access/manifest.hpp"

namespace quorvel::platform {
namespace {

// The map is built on the first call and then shared by the tests as a const reference, so no test
// can change what a later one reads. The test that needs faulty manifests fills a map of its own.
const ManifestMap& manifests() {
    static const ManifestMap built = config::permission_manifests();
    return built;
}

// Keys come out in the map's own iteration order, so comparing the result with a vector checks the
// order as well as the names. The `auto` parameter lets it take both the manifest map and one
// manifest's permissions.
std::vector<std::string> keys_of(const auto& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

// Underscores are replaced one for one, without merging or trimming: `a__b_` gives `a--b-`, where
// the doubled and the trailing underscore each keep a hyphen of their own.
TEST(PermissionIdentifier, EveryUnderscoreBecomesAHyphen) {
    struct Case {
        bool allow;
        const char* command;
        const char* identifier;
    };
    const Case cases[] = {
        {true, "pick_open_path", "allow-pick-open-path"},
        {false, "pick_open_path", "deny-pick-open-path"},
        {true, "take_pending_open", "allow-take-pending-open"},
        {true, "title", "allow-title"},
        {false, "a__b_", "deny-a--b-"},
    };
    for (const auto& [allow, command, identifier] : cases) {
        EXPECT_EQ(permission_identifier(allow, command), identifier);
    }
}

// The order is by bytes: an underscore sorts before the lower-case letters, which puts
// `__program__` ahead of `app`, and `window` comes before the longer `window-state`.
TEST(PermissionManifests, FourteenInKeyOrder) {
    EXPECT_EQ(keys_of(manifests()),
              (std::vector<std::string>{"__program__", "app", "dialog", "event", "image", "menu", "path", "resources",
                                        "shell", "tray", "updater", "webview", "window", "window-state"}));
}

TEST(PermissionManifests, TheProgramsOwnHoldsAnAllowAndADenyPerPageCommand) {
    const Manifest& program = manifests().at(std::string(kProgramManifest));
    EXPECT_FALSE(program.default_set);
    EXPECT_TRUE(program.sets.empty());
    const std::vector<std::string> commands = {"open_app",          "pick_folder",  "pick_open_path",
                                               "pick_save_path",    "quit_ack",     "quit_answer",
                                               "take_pending_open", "update_check", "update_install"};
    // The nine names are listed alphabetically and `allow-` sorts before `deny-`, so pushing all
    // allows and then all denies yields the 18 identifiers in map order. A new page command has to
    // go in at its sorted place.
    std::vector<std::string> expected;
    for (const bool allow : {true, false}) {
        for (const std::string& command : commands) expected.push_back(permission_identifier(allow, command));
    }
    EXPECT_EQ(keys_of(program.permissions), expected);
    // Each entry is checked back from its key: the prefix says which list must hold the one
    // command, that command must map to the same identifier again, and the opposite list must be
    // empty.
    for (const auto& [identifier, permission] : program.permissions) {
        const bool allow = identifier.starts_with("allow-");
        EXPECT_EQ(permission.identifier, identifier);
        const auto& named = allow ? permission.allowed : permission.denied;
        // This has to be an ASSERT, because `front()` on an empty list is undefined.
        ASSERT_EQ(named.size(), 1u) << identifier;
        EXPECT_EQ(permission_identifier(allow, named.front()), identifier);
        EXPECT_TRUE((allow ? permission.denied : permission.allowed).empty()) << identifier;
    }
}

// Permissions are normally twice the commands, an allow and a deny for each, as in 79 and 158 for
// `window`. `dialog` has 10 permissions for 3 commands because `ask` and `confirm` have pairs of
// their own that name `message`. `shell` has none and holds only a default set.
TEST(PermissionManifests, CountsOfTheShellsManifests) {
    struct Count {
        const char* key;
        std::size_t commands, permissions, defaults;
    };
    const Count counts[] = {
        {"shell", 0, 0, 9},        {"app", 18, 36, 8},      {"event", 4, 8, 4},     {"image", 5, 10, 5},
        {"menu", 22, 44, 22},      {"path", 9, 18, 9},      {"resources", 1, 2, 1}, {"tray", 16, 32, 16},
        {"webview", 18, 36, 4},    {"window", 79, 158, 28}, {"dialog", 3, 10, 3},   {"updater", 4, 8, 4},
        {"window-state", 3, 6, 3},
    };
    for (const auto& [key, commands, permissions, defaults] : counts) {
        const Manifest& manifest = manifests().at(key);
        // A set, so that a command named by both its allow and its deny, or by several pairs as in
        // `dialog`, counts once.
        std::set<std::string> named;
        for (const auto& [identifier, permission] : manifest.permissions) {
            // Each names exactly one command, as allowed or as denied.
            EXPECT_EQ(permission.allowed.size() + permission.denied.size(), 1u) << key << " " << identifier;
            named.insert(permission.allowed.begin(), permission.allowed.end());
            named.insert(permission.denied.begin(), permission.denied.end());
        }
        EXPECT_EQ(named.size(), commands) << key;
        EXPECT_EQ(manifest.permissions.size(), permissions) << key;
        // The lines below dereference the optional set, so the test must stop here if it is
        // absent.
        ASSERT_TRUE(manifest.default_set) << key;
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        EXPECT_EQ(manifest.default_set->members.size(), defaults) << key;
        EXPECT_TRUE(manifest.sets.empty()) << key;
        // The members of `shell` have the form `path:default` and point at other manifests' sets,
        // so they can't be looked up among its own permissions.
        if (std::string(key) != "shell") {
            for (const std::string& member : manifest.default_set->members) {
                EXPECT_TRUE(member.starts_with("allow-") && manifest.permissions.contains(member))
                    << key << " " << member;
            }
        }
    }
}

TEST(PermissionManifests, TheShellWideSetGathersTheNineAreasInOrder) {
    EXPECT_EQ(
        manifests().at("shell").default_set->members,
        (std::vector<std::string>{"path:default", "event:default", "window:default", "webview:default", "app:default",
                                  "image:default", "resources:default", "menu:default", "tray:default"}));
    // Expansion follows each `area:default` member into that area's manifest and gathers the
    // commands found there. The total of 97 is the sum of the per-area counts below: 8 + 4 + 5 +
    // 22 + 9 + 1 + 16 + 4 + 28.
    const auto expanded = expand_set(manifests(), "shell", "default");
    ASSERT_TRUE(expanded) << expanded.error();
    EXPECT_EQ(expanded->allowed.size(), 97u);
    EXPECT_TRUE(expanded->denied.empty());
    std::map<std::string, std::size_t> per_area;
    // Expanded commands carry their area before the colon, and that part is the key counted here.
    // A new key starts at zero.
    for (const std::string& command : expanded->allowed) ++per_area[command.substr(0, command.find(':'))];
    EXPECT_EQ(per_area, (std::map<std::string, std::size_t>{{"app", 8},
                                                            {"event", 4},
                                                            {"image", 5},
                                                            {"menu", 22},
                                                            {"path", 9},
                                                            {"resources", 1},
                                                            {"tray", 16},
                                                            {"webview", 4},
                                                            {"window", 28}}));
    // The access table grants exactly these, beside the program's nine.
    const AccessConfig access = config::command_access();
    // The comparator must be `std::less<>` for this set to have the same type as
    // `expanded->allowed`, which the comparison below needs.
    std::set<std::string, std::less<>> builtin;
    for (const auto& [name, rules] : access.allowed) {
        // The program's own commands, such as `pick_folder`, have no colon, so the colon alone
        // picks out the shell's. Since the sets must be equal, a grant too many fails as surely as
        // a missing one.
        if (name.find(':') != std::string::npos) builtin.insert(name);
    }
    EXPECT_EQ(builtin, expanded->allowed);
}

// `ask` and `confirm` exist as permissions but not as commands: allowing or denying either acts on
// `message`. Denying `ask` therefore names the same command as denying `message`.
TEST(PermissionManifests, QuestionAndConfirmationBoxesActOnTheMessageBox) {
    const Manifest& dialog = manifests().at("dialog");
    EXPECT_EQ(dialog.default_set->members, (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
    for (const char* kind : {"message", "ask", "confirm"}) {
        EXPECT_EQ(dialog.permissions.at(std::string("allow-") + kind).allowed, std::vector<std::string>{"message"});
        EXPECT_EQ(dialog.permissions.at(std::string("deny-") + kind).denied, std::vector<std::string>{"message"});
    }
    const auto expanded = expand_set(manifests(), "dialog", "default");
    ASSERT_TRUE(expanded);
    // The expanded set is sorted, so `open` precedes `save` here although the default set lists
    // them the other way round.
    EXPECT_EQ(expanded->allowed, (std::set<std::string, std::less<>>{"dialog:message", "dialog:open", "dialog:save"}));
}

TEST(PermissionManifests, SetsThatNameNothingDoNotExpand) {
    ManifestMap broken;
    Manifest area;
    // This one call supplies both `allow-go` and `deny-go`, which the `deny` set below relies on.
    add_permission_pair(area, "go");
    // Each set fails for a different reason: `default` names a permission the area lacks, `loop`
    // contains itself, and `other` points at a manifest that isn't in the map. The lookups of
    // `none` and `nowhere` fail on the requested set and manifest themselves.
    area.default_set = PermissionSet{.identifier = "default", .description = "", .members = {"allow-stop"}};
    area.sets["loop"] = PermissionSet{.identifier = "loop", .description = "", .members = {"area:loop"}};
    area.sets["other"] = PermissionSet{.identifier = "other", .description = "", .members = {"gone:default"}};
    area.sets["deny"] = PermissionSet{.identifier = "deny", .description = "", .members = {"allow-go", "deny-go"}};
    broken.emplace("area", std::move(area));
    EXPECT_FALSE(expand_set(broken, "area", "default"));
    EXPECT_FALSE(expand_set(broken, "area", "loop"));
    EXPECT_FALSE(expand_set(broken, "area", "other"));
    EXPECT_FALSE(expand_set(broken, "area", "none"));
    EXPECT_FALSE(expand_set(broken, "nowhere", "default"));
    // Allowed and denied commands are collected separately, so `go` ends up in both. Expansion
    // reports the conflict as it stands and lets neither side cancel the other.
    const auto both = expand_set(broken, "area", "deny");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->allowed, (std::set<std::string, std::less<>>{"area:go"}));
    EXPECT_EQ(both->denied, (std::set<std::string, std::less<>>{"area:go"}));
}

}  // namespace
}  // namespace quorvel::platform
