/*
 * Keeps the pages' event listeners in one locked list and delivers events by running a script in
 * each listener's window. `listen` stores the calling window's label and page address under a new
 * id; `emit` and `emit_to` both go through `deliver`, which copies the matching listeners, checks
 * what each window shows now and then evaluates the script. Nothing removes listeners when a
 * window closes or moves to another origin: they stay until `unlisten` or until the next matching
 * event finds them stale.
 */
#include "platform/builtin/event_hub.hpp"

#include <algorithm>

#include "platform/builtin/call_args.hpp"
#include "platform/text/url.hpp"

namespace quorvel::platform::builtin {
namespace {

using nlohmann::json;

// One hub for the whole run, kept with the application's shared state,
// which outlives every call.
EventHub& hub_of(App& app) {
    if (const auto hub = app.state().get<EventHub>()) return *hub;
    // Of two first calls at once, the registry keeps the first hub.
    app.state().manage(std::make_shared<EventHub>());
    // Read back from the registry instead of using the hub made above, which is not the shared one
    // if another thread's came first.
    return *app.state().get<EventHub>();
}

// The empty name needs its own test, because `all_of` is true for an empty range. Only ASCII
// letters and digits pass, whatever the locale.
bool is_event_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

Result<std::string> event_name(const CallArgs& args) {
    Result<std::string> name = args.text("event");
    if (name && !is_event_name(*name)) {
        return args.invalid("event", "event names hold only letters, digits, `-`, `/`, `:` and `_`");
    }
    return name;
}

// Paths do not count, so a listener survives a move to another page of the same origin. An address
// that cannot be parsed matches nothing, not even itself.
bool same_origin(std::string_view a, std::string_view b) {
    const Result<Url> first = parse_url(a);
    const Result<Url> second = parse_url(b);
    return first && second && first->scheme == second->scheme && first->host == second->host &&
           first->port == second->port;
}

// The first dump makes the JSON text, the second turns that text into a quoted script string. For
// event `saved`, id 3 and payload 5 the detail is the string {"event":"saved","id":3,"payload":5},
// which the page has to parse. Escaping to ASCII keeps other characters out of the script source,
// and `replace` keeps invalid UTF-8 from throwing.
std::string event_script(const EventHub::Listener& listener, const json& payload) {
    const std::string detail = json{{"event", listener.event}, {"id", listener.id}, {"payload", payload}}.dump(
        -1, ' ', true, json::error_handler_t::replace);
    return "document.dispatchEvent(new CustomEvent(\"quorvel:event\", { detail: " + json(detail).dump() + " }));";
}

// Hands the event to each listener whose window still shows a page of the
// origin that registered it; the others are gone and are dropped.
Result<json> deliver(App& app, const PageCall& call, std::optional<std::string_view> target) {
    const CallArgs args(call);
    const Result<std::string> name = event_name(args);
    if (!name) return fail(name.error());
    const json payload = args.value("payload");
    EventHub& hub = hub_of(app);
    // Loops over copies with the hub's lock released, so `unlisten` can take the lock and change
    // the list during the loop.
    for (const EventHub::Listener& listener : hub.listeners(*name, target)) {
        const WindowPtr window = app.window(listener.window);
        const std::optional<std::string> shown = window ? window->url() : std::nullopt;
        if (!shown || !same_origin(*shown, listener.page_url)) {
            hub.unlisten(listener.event, listener.id);
            continue;
        }
        window->eval(event_script(listener, payload));
    }
    return json();
}

// {event, payload?}: to every listener.
Result<json> emit(App& app, const PageCall& call) { return deliver(app, call, std::nullopt); }

// {target, event, payload?}: to the listeners of the window labelled `target`.
Result<json> emit_to(App& app, const PageCall& call) {
    const Result<std::string> target = CallArgs(call).text("target");
    if (!target) return fail(target.error());
    // A label without listeners is no error: nothing is delivered and the call still answers null.
    return deliver(app, call, *target);
}

constexpr AreaCommand kCommands[] = {
    {"listen", true, listen},
    {"unlisten", true, unlisten},
    {"emit", true, emit},
    {"emit_to", true, emit_to},
};

}  // namespace

// Ids start at 1 and count up across all events. The same page may register for one event
// repeatedly; each registration gets its own id and its own delivery.
std::uint64_t EventHub::listen(std::string event, std::string window, std::string page_url) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(Listener{
        .id = ++last_id_, .event = std::move(event), .window = std::move(window), .page_url = std::move(page_url)});
    return last_id_;
}

// Both must match: an id given with another event's name removes nothing, and that is not
// reported.
void EventHub::unlisten(std::string_view event, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& listener) { return listener.id == id && listener.event == event; });
}

std::vector<EventHub::Listener> EventHub::listeners(std::string_view event,
                                                    std::optional<std::string_view> window) const {
    std::lock_guard lock(mutex_);
    std::vector<Listener> found;
    for (const Listener& listener : listeners_) {
        if (listener.event == event && (!window || listener.window == *window)) found.push_back(listener);
    }
    return found;
}

// The label and page address are taken from the call, not from its arguments. A call without a
// window has nowhere to deliver to and fails.
Result<json> listen(App& app, const PageCall& call) {
    const Result<std::string> name = event_name(CallArgs(call));
    if (!name) return fail(name.error());
    if (!call.window) return fail(kNotAWebviewWindow);
    return json(hub_of(app).listen(*name, call.window->label(), call.page_url));
}

Result<json> unlisten(App& app, const PageCall& call) {
    const CallArgs args(call);
    const Result<std::string> name = event_name(args);
    if (!name) return fail(name.error());
    const Result<std::uint64_t> id = args.id("id");
    if (!id) return fail(id.error());
    hub_of(app).unlisten(*name, *id);
    return json();
}

std::span<const AreaCommand> event_commands() { return kCommands; }

}  // namespace quorvel::platform::builtin
