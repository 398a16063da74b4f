/*
 * Checks the menu in three stages: the rows of the item table, the menu bar built from code as
 * plain values, and what choosing an item does in an app. The first two stages need no app. For
 * the third, MenuEventTest installs the bar on a TestApp whose managed state holds a Shell,
 * chooses items by identifier, and reads back the scripts recorded by the test windows. Those
 * scripts arrive through the app's main loop, so the fixture settles the app before reading them.
 */
#include "menu/menu_bar.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lib/job_window.hpp"
#include "lib/shell.hpp"
#include "menu/menu_event.hpp"
#include "menu/menu_table.hpp"
#include "platform/testing/test_app.hpp"
#include "support/on_main.hpp"

namespace quorvel::menu {
namespace {

using namespace std::chrono_literals;
using platform::Accelerator;
using platform::MenuItem;
using platform::StandardEntry;
using platform::StandardItem;
using platform::testing::TestApp;

// Windows showing this page stand for those without an engine page: a menu command aimed at one is
// dropped.
constexpr const char* kGatePage = "quorvel://localhost/index.html";
// The same address that the New Window test expects for the base address and token it stores in
// the engine slot.
constexpr const char* kEnginePage = "http://127.0.0.1:43117/__quorvel/session?t=ab";

// A submenu's entries as text: a custom item as its identifier, a standard
// item as its kind in brackets, a separator as "-".
std::vector<std::string> outline(const platform::Submenu& submenu) {
    // Separator has no entry here because it is handled apart below. The lookup uses `at`, which
    // throws for a kind that is not listed, so a new standard item needs a name here before an
    // outline can hold it.
    static const std::map<StandardItem, std::string> kNames = {
        {StandardItem::Services, "[services]"},
        {StandardItem::Hide, "[hide]"},
        {StandardItem::HideOthers, "[hide others]"},
        {StandardItem::ShowAll, "[show all]"},
        {StandardItem::Quit, "[quit]"},
        {StandardItem::Cut, "[cut]"},
        {StandardItem::Copy, "[copy]"},
        {StandardItem::Paste, "[paste]"},
        {StandardItem::SelectAll, "[select all]"},
        {StandardItem::FullScreen, "[full screen]"},
        {StandardItem::Minimize, "[minimize]"},
        {StandardItem::Zoom, "[zoom]"},
    };
    std::vector<std::string> entries;
    for (const platform::MenuEntry& entry : submenu.entries) {
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            entries.push_back(item->id);
        } else {
            // An entry that is no custom item must be a standard one; std::get throws if the
            // variant ever holds a third type.
            const auto& standard = std::get<StandardEntry>(entry);
            entries.push_back(standard.item == StandardItem::Separator ? "-" : kNames.at(standard.item));
        }
    }
    return entries;
}

// Returns the first item with this identifier in bar order, or null. The pointer points into
// `bar`, so the bar must outlive it. Lookup goes by identifier because two items share the text
// "Export Drawings...".
const MenuItem* find_item(const platform::MenuBar& bar, const std::string& id) {
    for (const auto& submenu : bar.submenus) {
        for (const auto& entry : submenu.entries) {
            if (const auto* item = std::get_if<MenuItem>(&entry); item != nullptr && item->id == id) return item;
        }
    }
    return nullptr;
}

// Sections are counted by the row's own section field, not by the identifier's prefix:
// bt:window.new is listed under File in the bar.
TEST(MenuTable, HoldsTheRowsOfEachSectionInOrder) {
    std::map<std::string, int> per_section;
    int with_key_in_label = 0;
    for (const MenuRow& row : MENU_ITEMS) {
        ++per_section[std::string(row.section)];
        // Some labels carry their key as plain text after eight blanks. In "View Selector
        // Space" the blanks start at index 13, so index 21 must already be the "S"; a ninth blank
        // would sit there instead. A gap of fewer than eight is not found at all and shows up in
        // the total of six below.
        const auto blanks = row.label.find("        ");
        if (blanks != std::string_view::npos) {
            ++with_key_in_label;
            EXPECT_NE(row.label[blanks + 8], ' ') << row.label << ": exactly eight blanks";
            // A key written into the label is only text, so the row must not also have a real
            // shortcut, or the key would be shown twice.
            EXPECT_FALSE(row.accelerator) << row.label;
        }
        // Labels must spell the ellipsis as three full stops, as in "Settings...", not as the
        // single character.
        EXPECT_EQ(row.label.find("\u2026"), std::string_view::npos) << row.label;
    }
    // The map sorts by section name, so this compares how many rows a section has. The sequence of
    // the items is compared by the outlines in the next test.
    EXPECT_EQ(per_section,
              (std::map<std::string, int>{
                  {"File", 10}, {"Edit", 5}, {"View", 15}, {"Draw", 8}, {"Sheets", 3}, {"Window", 2}, {"Help", 3}}));
    EXPECT_EQ(with_key_in_label, 6);
}

// Submenus are addressed by index below, so the titles are compared first: index 0 is the
// application's own submenu and index 7 is Help.
TEST(MenuBar, EachSubmenuHasItsEntriesAndSeparatorsInOrder) {
    const platform::MenuBar bar = build_menu_bar();
    std::vector<std::string> titles;
    for (const auto& submenu : bar.submenus) titles.push_back(submenu.title);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Brevitrace", "File", "Edit", "View", "Draw", "Sheets", "Window", "Help"}));

    using Outline = std::vector<std::string>;
    // The application submenu borrows About and Settings, whose identifiers keep their help and
    // edit prefixes. They must therefore not turn up again in the Help and Edit outlines below.
    EXPECT_EQ(outline(bar.submenus[0]), (Outline{"bt:help.about", "-", "bt:edit.settings", "-", "[services]", "-",
                                                 "[hide]", "[hide others]", "[show all]", "-", "[quit]"}));
    EXPECT_EQ(outline(bar.submenus[1]), (Outline{"bt:file.new", "bt:file.open", "bt:file.home", "bt:window.new", "-",
                                                 "bt:file.close", "bt:file.save", "bt:file.saveAs", "bt:file.versions",
                                                 "bt:file.replace", "-", "bt:file.export"}));
    // The clipboard items and Select All are standard entries that follow the custom ones, so they
    // have no bt: identifier and send no command of that form.
    EXPECT_EQ(outline(bar.submenus[2]),
              (Outline{"bt:edit.undo", "bt:edit.redo", "-", "bt:edit.delete", "bt:edit.deselect", "-", "bt:edit.find",
                       "-", "[cut]", "[copy]", "[paste]", "[select all]"}));
    EXPECT_EQ(outline(bar.submenus[3]), (Outline{"bt:view.model",
                                                 "bt:view.sheets",
                                                 "-",
                                                 "bt:view.front",
                                                 "bt:view.rear",
                                                 "bt:view.left",
                                                 "bt:view.right",
                                                 "bt:view.top",
                                                 "bt:view.bottom",
                                                 "bt:view.iso1",
                                                 "bt:view.iso2",
                                                 "-",
                                                 "bt:view.picker",
                                                 "bt:view.fit",
                                                 "bt:view.zoomIn",
                                                 "bt:view.zoomOut",
                                                 "-",
                                                 "bt:view.theme",
                                                 "-",
                                                 "[full screen]"}));
    EXPECT_EQ(outline(bar.submenus[4]),
              (Outline{"bt:draw.auto", "bt:draw.update", "-", "bt:draw.import", "bt:draw.views", "bt:draw.lines",
                       "bt:draw.shading", "bt:draw.sheetTools", "-", "bt:draw.hideTools"}));
    EXPECT_EQ(outline(bar.submenus[5]), (Outline{"bt:sheets.next", "bt:sheets.prev", "-", "bt:sheets.export"}));
    // The standard separator is the only one before Jobs Panel.
    EXPECT_EQ(outline(bar.submenus[6]),
              (Outline{"[minimize]", "[zoom]", "-", "bt:window.projects", "bt:window.ribbon"}));
    EXPECT_EQ(outline(bar.submenus[7]), (Outline{"bt:help.shortcuts", "bt:help.guide", "bt:help.support"}));

    // An outline shows a standard item's kind but not its text, so the texts are read from the
    // entries themselves. Quit has to stay the last entry of the first submenu for `back()` to
    // find it.
    const auto& quit = std::get<StandardEntry>(bar.submenus[0].entries.back());
    EXPECT_EQ(quit.text, "Quit Brevitrace");
    EXPECT_EQ(std::get<StandardEntry>(bar.submenus[6].entries[1]).text, "Zoom");
}

// An Accelerator lists the CmdOrCtrl modifier, then Shift, then the key name, so {true, true, "n"}
// is CmdOrCtrl+Shift+N.
TEST(MenuBar, ItemsCarryTheirTextAndShortcut) {
    const platform::MenuBar bar = build_menu_bar();
    struct Case {
        const char* id;
        const char* text;
        std::optional<Accelerator> accelerator;
    };
    // The two export items have the same text, but only the one in File has the shortcut. The View
    // Selector row shows the other kind of key: it is part of the text and the accelerator stays
    // empty.
    const Case cases[] = {
        {"bt:help.about", "About Brevitrace", std::nullopt},
        {"bt:edit.settings", "Settings...", Accelerator{true, false, "comma"}},
        {"bt:window.new", "New Window", Accelerator{true, true, "n"}},
        {"bt:file.export", "Export Drawings...", Accelerator{true, false, "e"}},
        {"bt:sheets.export", "Export Drawings...", std::nullopt},
        {"bt:view.model", "Model", Accelerator{true, true, "1"}},
        {"bt:view.zoomIn", "Zoom In", Accelerator{true, false, "equal"}},
        {"bt:draw.auto", "Auto Draw", Accelerator{true, false, "Return"}},
        {"bt:view.picker", "View Selector        Space", std::nullopt},
    };
    for (const Case& c : cases) {
        const MenuItem* item = find_item(bar, c.id);
        // Ends the test on a missing item, because the next lines dereference the pointer.
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(item->text, c.text);
        EXPECT_EQ(item->accelerator, c.accelerator) << c.id;
    }
}

// Modifiers are accepted in either order but must be spelled exactly, so "cmdorctrl+N" gives
// nothing.
TEST(ReadAccelerator, ReadsTheNotationIntoModifiersAndAKeyName) {
    struct Case {
        const char* text;
        std::optional<Accelerator> read;
    };
    // Letters come out in lower case, while signs and Enter become key names: "=" is "equal" and
    // "Enter" is "Return". A key has to be one known character or a known name, which rules out
    // "NN", "Space" and the two-byte letter in the last row. In "CmdOrCtrl++" the final plus is
    // not taken as a key.
    const Case cases[] = {
        {"CmdOrCtrl+N", Accelerator{true, false, "n"}},
        {"CmdOrCtrl+Shift+S", Accelerator{true, true, "s"}},
        {"Shift+CmdOrCtrl+z", Accelerator{true, true, "z"}},
        {"CmdOrCtrl+8", Accelerator{true, false, "8"}},
        {"CmdOrCtrl+=", Accelerator{true, false, "equal"}},
        {"CmdOrCtrl+-", Accelerator{true, false, "minus"}},
        {"CmdOrCtrl+/", Accelerator{true, false, "slash"}},
        {"CmdOrCtrl+,", Accelerator{true, false, "comma"}},
        {"CmdOrCtrl+Enter", Accelerator{true, false, "Return"}},
        // What cannot be read leaves the item without a shortcut.
        {"", std::nullopt},
        {"CmdOrCtrl+", std::nullopt},
        {"CmdOrCtrl++", std::nullopt},
        {"Hyper+N", std::nullopt},
        {"cmdorctrl+N", std::nullopt},
        {"CmdOrCtrl+Space", std::nullopt},
        {"CmdOrCtrl+NN", std::nullopt},
        {"CmdOrCtrl+\xc3\xa9", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::read_accelerator(c.text), c.read) << '"' << c.text << '"';
}

// Gives a test an app with the menu bar installed and a Shell whose engine is still starting.
// Windows are added by the tests themselves.
class MenuEventTest : public ::testing::Test {
protected:
    MenuEventTest() {
        platform::AppSettings settings;
        // The Shell has to be managed before the settings are moved into the app. The fixture
        // keeps its own shared pointer, so a test can fill the engine slot that the menu code will
        // read.
        settings.state->manage(shell);
        app = std::make_unique<TestApp>(platform::Context{}, std::move(settings));
        EXPECT_TRUE(install_menu_bar(*app));
    }

    // Settling first lets posted scripts run, so an empty result means that none were sent. The
    // window must exist, since its pointer is dereferenced unchecked.
    std::vector<std::string> scripts(const std::string& label) {
        app->settle();
        return app->test_window(label)->record().scripts;
    }

    // Declared before `app`, so the app is destroyed first and the Shell is still alive while it
    // shuts down.
    std::shared_ptr<Shell> shell = std::make_shared<Shell>(std::make_shared<EngineStatusSender>(EngineStarting{}));
    std::unique_ptr<TestApp> app;
};

TEST_F(MenuEventTest, InstallingSetsTheBarAndTakesItsChoices) {
    EXPECT_EQ(app->menu_bar(), build_menu_bar());
    app->add_window("main", kEnginePage);
    app->choose_menu_item("bt:help.about");
    app->choose_menu_item("bt:edit.settings");
    // The "bt:" prefix is cut off before the command reaches the page, so "bt:help.about" arrives
    // as "help.about". The leading test of window.__btMenu makes the script do nothing on a page
    // that has not defined the hook.
    EXPECT_EQ(scripts("main"), (std::vector<std::string>{
                                   R"(window.__btMenu && window.__btMenu("help.about", undefined))",
                                   R"(window.__btMenu && window.__btMenu("edit.settings", undefined))",
                               }));
}

// The target is the focused window, or main when none is focused. What the target shows decides
// whether the command is sent; another window never steps in for it.
TEST_F(MenuEventTest, CommandsGoToTheTargetWindowAndAreDroppedWhereItShowsNoEnginePage) {
    app->add_window("main", kEnginePage);
    app->add_window("job-1", kEnginePage);
    app->add_window("job-2", kGatePage);

    app->set_focused("job-1");
    app->choose_menu_item("bt:view.front");
    app->set_focused("job-2");
    app->choose_menu_item("bt:view.rear");  // dropped, not sent to main or job-1
    app->set_focused(std::nullopt);
    app->choose_menu_item("bt:sheets.export");
    // With nothing focused, these two would land in main if they were accepted. The prefix is
    // matched exactly, including its case, so main ends up with the export command alone.
    app->choose_menu_item("view.top");  // no prefix
    app->choose_menu_item("BT:view.top");

    EXPECT_EQ(scripts("job-1"),
              std::vector<std::string>{R"(window.__btMenu && window.__btMenu("view.front", undefined))"});
    EXPECT_TRUE(scripts("job-2").empty());
    EXPECT_EQ(scripts("main"), (std::vector<std::string>{
                                   R"(window.__btMenu && window.__btMenu("sheets.export", undefined))",
                               }));
}

TEST_F(MenuEventTest, NewWindowOpensAJobWindowAndNeverReachesAPage) {
    app->add_window("main", kEnginePage);
    app->set_focused("main");
    {
        // The slot's lock is awaited, so it is taken in a task on the app's runtime. Waiting for
        // the future ensures that the handle is in place before the item is chosen; otherwise the
        // new window could find an empty slot.
        auto stored = asio::co_spawn(
            app->runtime().executor(),
            [this]() -> runtime::Task<void> {
                auto slot = co_await shell->engine_slot.lock();
                *slot = engine::EngineHandle{
                    .base_url = "http://127.0.0.1:43117/", .token = "ab", .child = {}, .stdin_pipe = {}};
            },
            asio::use_future);
        stored.get();
    }
    // Read before the choice, because the new window takes its label from this counter. Other
    // tests in the process may have moved it on, so the label cannot be a fixed text.
    const std::uint32_t number = NEXT_JOB_NUMBER.load();
    app->choose_menu_item("bt:window.new");

    const std::string label = "job-" + std::to_string(number);
    // The window opens after the choice has returned, so its label is polled for about two seconds
    // at most: 200 tries, 10 ms apart.
    for (int i = 0; i < 200 && !app->window(label); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_NE(app->window(label), nullptr);
    EXPECT_EQ(quorvel::testing::on_main(*app, [&] { return app->window(label)->url(); }),
              "http://127.0.0.1:43117/__quorvel/session?t=ab");
    // Main is focused and shows an engine page, so a forwarded command would have been recorded
    // here.
    EXPECT_TRUE(scripts("main").empty());
}

}  // namespace
}  // namespace quorvel::menu
