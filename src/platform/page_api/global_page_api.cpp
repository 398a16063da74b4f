/*
 * Generates JavaScript that gives the page named globals whose methods forward to native commands,
 * and picks whether a context's scripts are injected. A table of method names, commands and fixed
 * arguments is turned into source text for each component. At run time every generated method goes
 * through the core object's invoke, so the core script has to run first in the same page world.
 */
#include "platform/page_api/global_page_api.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quorvel::platform {
namespace {

struct Method {
    std::string_view name;
    std::string_view command;
    // Arguments that the method sets whatever the page passes.
    nlohmann::json fixed = nlohmann::json::object();
};

// Runs after the core script, which defines `__QUORVEL__`.
std::string component_script(std::string_view global, std::initializer_list<Method> methods) {
    // Dumping as JSON yields a quoted, escaped literal that serves both as the property name in
    // the check and in defineProperty.
    const std::string global_text = nlohmann::json(global).dump();
    std::string members;
    for (const Method& method : methods) {
        // Produces one line per method, such as "ask": call("dialog:message",
        // {"buttons":"yes_no"}), and JavaScript accepts the comma after the last one.
        members += "      " + nlohmann::json(method.name).dump() + ": call(" + nlohmann::json(method.command).dump() +
                   ", " + method.fixed.dump() + "),\n";
    }
    // The script quietly does nothing when the core object is absent or the global already exists,
    // so a second run cannot hit the non-configurable property and throw. Object.assign copies the
    // fixed arguments last, so they win: ask({buttons: "ok"}) still sends "yes_no". Copying into a
    // new object leaves the page's own argument object unchanged.
    return "(() => {\n"
           "  'use strict';\n"
           "  const core = window.__QUORVEL__;\n"
           "  if (!core || Object.prototype.hasOwnProperty.call(window, " +
           global_text +
           ")) return;\n"
           "  const call = (command, fixed) => (args) => core.invoke(command, Object.assign({}, args, fixed));\n"
           "  Object.defineProperty(window, " +
           global_text +
           ", {\n"
           "    value: Object.freeze({\n" +
           members +
           "    }),\n"
           "    enumerable: false,\n"
           "    configurable: false,\n"
           "    writable: false,\n"
           "  });\n"
           "})();\n";
}

}  // namespace

std::vector<PageScript> component_page_scripts() {
    using nlohmann::json;
    return {
        PageScript{"dialog",
                   component_script("__QUORVEL_DIALOG__",
                                    {
                                        {"message", "dialog:message", json{{"buttons", "ok"}}},
                                        {"ask", "dialog:message", json{{"buttons", "yes_no"}}},
                                        {"confirm", "dialog:message", json{{"buttons", "ok_cancel"}}},
                                        {"open", "dialog:open"},
                                        {"save", "dialog:save"},
                                    }),
                   ""},
        PageScript{"updater",
                   component_script("__QUORVEL_UPDATER__",
                                    {
                                        {"check", "updater:check"},
                                        {"download", "updater:download"},
                                        {"install", "updater:install"},
                                        {"downloadAndInstall", "updater:download_and_install"},
                                    }),
                   ""},
        PageScript{"window-state",
                   component_script("__QUORVEL_WINDOW_STATE__",
                                    {
                                        {"stateFileName", "window-state:state_file_name"},
                                        {"restoreState", "window-state:restore_state"},
                                        {"saveState", "window-state:save_state"},
                                    }),
                   ""},
    };
}

// The span borrows the context's own vector, so it is valid only while the context lives and that
// vector is not modified.
std::span<const PageScript> injected_page_scripts(const Context& context) {
    if (!context.config.global_page_api) return {};
    return context.page_scripts;
}

}  // namespace quorvel::platform
