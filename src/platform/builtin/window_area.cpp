// The window and webview areas: what a window and its web view can tell
// about themselves, read from one answer of the window (`Window::facts`).
// Every query names its window by the argument "label"; without it, the
// calling one. Each window holds one web view with the window's label.

#include <algorithm>

#include "platform/builtin/areas.hpp"
#include "platform/builtin/call_args.hpp"

namespace quorvel::platform::builtin {
namespace {

using nlohmann::json;

// A field type that `fact` doesn't turn into JSON directly needs a `to_json` overload; the three
// here cover positions, sizes and monitors.
json to_json(const PhysicalPosition& position) { return json{{"x", position.x}, {"y", position.y}}; }

json to_json(const PhysicalSize& size) { return json{{"width", size.width}, {"height", size.height}}; }

// The work area is nested as an object with its own position and size, next to those of the whole
// monitor. An unnamed monitor still has the key "name", with the value null, so a page can read it
// without first testing for the key.
json to_json(const Monitor& monitor) {
    return json{
        {"name", monitor.name ? json(*monitor.name) : json()},
        {"position", to_json(monitor.position)},
        {"size", to_json(monitor.size)},
        {"work_area", {{"position", to_json(monitor.work_area_position)}, {"size", to_json(monitor.work_area_size)}}},
        {"scale_factor", monitor.scale_factor}};
}

// Gives null both when there is no index and when the index lies past the list: with two monitors,
// 1 gives the second one and 2 gives null. Callers can therefore pass an index from the facts
// unchecked.
json monitor_at(const WindowFacts& facts, std::optional<std::size_t> index) {
    return index && *index < facts.monitors.size() ? to_json(facts.monitors[*index]) : json();
}

// Settles which window a command is about, and turns a missing one into an error, so callers can
// dereference the result without a null check of their own.
Result<WindowPtr> target_window(App& app, const PageCall& call) {
    const CallArgs args(call);
    const Result<std::optional<std::string>> label = args.optional_text("label");
    if (!label) return fail(label.error());
    // Two layers are tested in turn: the Result fails when the argument can't be read, and the
    // optional inside it is empty when no label was given. Only the second case falls back to the
    // calling window.
    if (!label->has_value()) {
        // The call itself may carry no window, and then there is nothing to fall back to.
        if (!call.window) return fail(kNotAWebviewWindow);
        return call.window;
    }
    // The first `*` opens the Result and the second the optional; both were checked above.
    WindowPtr window = app.window(**label);
    if (!window) return fail("no window has the label `" + **label + "`");
    return window;
}

// Joins the lookup and the reading of the facts, so the queries below have a single error to pass
// on, whichever step failed.
Result<WindowFacts> target_facts(App& app, const PageCall& call) {
    const Result<WindowPtr> window = target_window(app, call);
    if (!window) return fail(window.error());
    return (*window)->facts();
}

// A query that reads one field of the window's facts.
template <auto Field>
Result<json> fact(App& app, const PageCall& call) {
    // The facts must stay in a named local, because `value` below is a reference into them.
    const Result<WindowFacts> facts = target_facts(app, call);
    if (!facts) return fail(facts.error());
    // `Field` is a pointer to a member, fixed at compile time; each field named in the command
    // tables thus gets its own function with the same signature as the handwritten handlers.
    const auto& value = (*facts).*Field;
    // The types are matched exactly, after const and reference are removed. The branch not taken
    // is dropped at compile time, so a bool field needs no `to_json` overload. An optional field
    // fits neither branch, which is why the theme and the cursor position have handlers of their
    // own.
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, bool> ||
                  std::is_same_v<std::remove_cvref_t<decltype(value)>, double> ||
                  std::is_same_v<std::remove_cvref_t<decltype(value)>, std::string>) {
        return json(value);
    } else {
        return to_json(value);
    }
}

// Reads no argument, so the answer covers the windows of the whole application, whichever page
// asks.
Result<json> list_windows(App& app, const PageCall&) {
    // Starting from an explicit array makes the answer [] when there are no windows; a default
    // json would be null.
    json labels = json::array();
    for (const WindowPtr& window : app.windows()) labels.push_back(window->label());
    return labels;
}

// A window that can't be found or read is an error, while a window without a current monitor is a
// successful null; pages can tell the two apart.
Result<json> current_monitor(App& app, const PageCall& call) {
    const Result<WindowFacts> facts = target_facts(app, call);
    if (!facts) return fail(facts.error());
    return monitor_at(*facts, facts->current_monitor);
}

Result<json> primary_monitor(App& app, const PageCall& call) {
    const Result<WindowFacts> facts = target_facts(app, call);
    if (!facts) return fail(facts.error());
    return monitor_at(*facts, facts->primary_monitor);
}

Result<json> available_monitors(App& app, const PageCall& call) {
    const Result<WindowFacts> facts = target_facts(app, call);
    if (!facts) return fail(facts.error());
    // As with the window list, no monitors gives [] and not null.
    json monitors = json::array();
    for (const Monitor& monitor : facts->monitors) monitors.push_back(to_json(monitor));
    return monitors;
}

// {x, y, label?}: the monitor whose area holds the point, or null.
Result<json> monitor_from_point(App& app, const PageCall& call) {
    const CallArgs args(call);
    // Both coordinates are required and are read before the window is looked up, so a bad number
    // is reported even when the label is wrong too.
    const Result<double> x = args.number("x");
    if (!x) return fail(x.error());
    const Result<double> y = args.number("y");
    if (!y) return fail(y.error());
    const Result<WindowFacts> facts = target_facts(app, call);
    if (!facts) return fail(facts.error());
    // The left and top edges belong to the monitor, the right and bottom ones don't. With one
    // monitor at x 0, 1920 wide, and its neighbour at x 1920, the point x 1920 lies only on the
    // neighbour, so a shared edge never matches twice.
    const auto holds = [&](const Monitor& monitor) {
        return *x >= monitor.position.x && *x < monitor.position.x + monitor.size.width && *y >= monitor.position.y &&
               *y < monitor.position.y + monitor.size.height;
    };
    // Where monitors overlap, the first one in the order of the facts wins.
    const auto found = std::ranges::find_if(facts->monitors, holds);
    return found == facts->monitors.end() ? json() : to_json(*found);
}

Result<json> cursor_position(App& app, const PageCall& call) {
    const Result<WindowFacts> facts = target_facts(app, call);
    if (!facts) return fail(facts.error());
    // A missing pointer position is an error here, unlike a missing monitor or theme, which is
    // answered with null.
    if (!facts->cursor_position) return fail("the pointer is on no screen of this display");
    return to_json(*facts->cursor_position);
}

Result<json> theme(App& app, const PageCall& call) {
    const Result<WindowFacts> facts = target_facts(app, call);
    if (!facts) return fail(facts.error());
    // Null means that the window reports no theme; it must not be read as "light".
    if (!facts->theme) return json();
    return json(*facts->theme == Theme::Dark ? "dark" : "light");
}

// Fails without looking at the label, so even an unknown window gets this text.
Result<json> activity_name(App&, const PageCall&) { return fail("windows on this desktop have no activity name"); }

Result<json> scene_identifier(App&, const PageCall&) { return fail("windows on this desktop have no scene"); }

// Works on the window itself, not on its facts, since it changes state instead of reading it.
// Success has nothing to tell and answers null.
Result<json> toggle_maximize(App& app, const PageCall& call) {
    const Result<WindowPtr> window = target_window(app, call);
    if (!window) return fail(window.error());
    if (Status toggled = (*window)->toggle_maximize(); !toggled) return fail(toggled.error());
    return json();
}

Result<json> list_webviews(App& app, const PageCall&) {
    json webviews = json::array();
    for (const WindowPtr& window : app.windows()) {
        // The inner braces are two key and value pairs, which the JSON library reads as one
        // object. A window "main" gives {"label": "main", "window": "main"}, as the web view
        // shares its window's label.
        webviews.push_back({{"label", window->label()}, {"window", window->label()}});
    }
    return webviews;
}

// The command's name goes into the text, so the error tells the page which call was refused.
Result<json> toggle_devtools(App&, const PageCall& call) {
    return fail(not_offered_text(call.command, "its web views have no developer tools"));
}

// In this table the rows marked true carry a handler and those marked false only name a command.
// Names matter: "internal_toggle_maximize" has a handler, while plain "toggle_maximize" has none.
// A query for one more plain field needs just a row with `fact`, provided the field's type is one
// that `fact` can turn into JSON.
constexpr AreaCommand kWindowCommands[] = {
    {"list", true, list_windows},
    {"scale_factor", true, fact<&WindowFacts::scale_factor>},
    {"inner_position", true, fact<&WindowFacts::inner_position>},
    {"outer_position", true, fact<&WindowFacts::outer_position>},
    {"inner_size", true, fact<&WindowFacts::inner_size>},
    {"outer_size", true, fact<&WindowFacts::outer_size>},
    {"is_fullscreen", true, fact<&WindowFacts::fullscreen>},
    {"is_minimized", true, fact<&WindowFacts::minimized>},
    {"is_maximized", true, fact<&WindowFacts::maximized>},
    {"is_focused", true, fact<&WindowFacts::focused>},
    {"is_decorated", true, fact<&WindowFacts::decorated>},
    {"is_resizable", true, fact<&WindowFacts::resizable>},
    {"is_maximizable", true, fact<&WindowFacts::maximizable>},
    {"is_minimizable", true, fact<&WindowFacts::minimizable>},
    {"is_closable", true, fact<&WindowFacts::closable>},
    {"is_visible", true, fact<&WindowFacts::visible>},
    {"is_enabled", true, fact<&WindowFacts::enabled>},
    {"is_always_on_top", true, fact<&WindowFacts::always_on_top>},
    {"title", true, fact<&WindowFacts::title>},
    {"current_monitor", true, current_monitor},
    {"primary_monitor", true, primary_monitor},
    {"available_monitors", true, available_monitors},
    {"monitor_from_point", true, monitor_from_point},
    {"cursor_position", true, cursor_position},
    {"theme", true, theme},
    {"activity_name", true, activity_name},
    {"scene_identifier", true, scene_identifier},
    {"internal_toggle_maximize", true, toggle_maximize},
    {"create", false},
    {"destroy", false},
    {"close", false},
    {"show", false},
    {"hide", false},
    {"center", false},
    {"set_position", false},
    {"set_size", false},
    {"set_min_size", false},
    {"set_max_size", false},
    {"set_size_constraints", false},
    {"maximize", false},
    {"unmaximize", false},
    {"toggle_maximize", false},
    {"minimize", false},
    {"unminimize", false},
    {"set_fullscreen", false},
    {"set_simple_fullscreen", false},
    {"set_focus", false},
    {"set_focusable", false},
    {"set_title", false},
    {"set_decorations", false},
    {"set_shadow", false},
    {"set_resizable", false},
    {"set_maximizable", false},
    {"set_minimizable", false},
    {"set_closable", false},
    {"set_always_on_top", false},
    {"set_always_on_bottom", false},
    {"set_visible_on_all_workspaces", false},
    {"set_content_protected", false},
    {"set_skip_taskbar", false},
    {"set_icon", false},
    {"set_cursor_grab", false},
    {"set_cursor_visible", false},
    {"set_cursor_icon", false},
    {"set_cursor_position", false},
    {"set_ignore_cursor_events", false},
    {"start_dragging", false},
    {"start_resize_dragging", false},
    {"request_user_attention", false},
    {"set_progress_bar", false},
    {"set_badge_count", false},
    {"set_badge_label", false},
    {"set_overlay_icon", false},
    {"set_effects", false},
    {"set_theme", false},
    {"set_background_color", false},
    {"set_enabled", false},
    {"set_title_bar_style", false},
    {"set_opacity", false},
};

// The same `fact` template serves web views, because looking up a window by label also finds its
// web view. Only the fields differ.
constexpr AreaCommand kWebviewCommands[] = {
    {"list", true, list_webviews},
    {"position", true, fact<&WindowFacts::webview_position>},
    {"size", true, fact<&WindowFacts::webview_size>},
    {"internal_toggle_devtools", true, toggle_devtools},
    {"create", false},
    {"create_window", false},
    {"close", false},
    {"show", false},
    {"hide", false},
    {"set_position", false},
    {"set_size", false},
    {"set_auto_resize", false},
    {"set_focus", false},
    {"set_zoom", false},
    {"set_background_color", false},
    {"reparent", false},
    {"print", false},
    {"clear_browsing_data", false},
};

}  // namespace

// Both spans view arrays with static lifetime, so callers may keep them for as long as the program
// runs.
std::span<const AreaCommand> window_commands() { return kWindowCommands; }
std::span<const AreaCommand> webview_commands() { return kWebviewCommands; }

}  // namespace quorvel::platform::builtin
