/*
 * Finds a page call's command by name in a constant table and runs its body, either directly on
 * the calling thread or as a spawned task. Bodies fetch their window, shared state and arguments
 * through CallValues, which remembers the first failure, and they check that failure once before
 * using what they fetched. The result then goes through send, which resolves or rejects the call's
 * reply.
 */
#include "lib/dispatch_command.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/open_app.hpp"
#include "lib/shell.hpp"
#include "lib/update_commands.hpp"
#include "menu/pending_open.hpp"
#include "menu/pickers.hpp"
#include "menu/quit_gate.hpp"
#include "platform/runtime/runtime.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using platform::App;
using platform::PageCall;
using platform::Result;

// Takes the values a command needs, in the order it declares them. The first
// value that fails is the call's answer; later ones are then not taken.
class CallValues {
public:
    // Only references are kept, so the call must outlive this object. For task bodies it does,
    // because it sits in the frame of run_task, which awaits them.
    CallValues(App& app, const PageCall& call) : app_(app), call_(call) {}

    // Bodies must test this before they dereference a value: once it is set, the getters give back
    // null or nullopt.
    const std::optional<std::string>& failure() const noexcept { return failure_; }

    platform::WindowPtr window() {
        if (failure_) return nullptr;
        if (!call_.window) failure_ = platform::kNotAWebviewWindow;
        return call_.window;
    }

    // `key` is the name under which the command declares the shared value.
    template <class T>
    std::shared_ptr<T> state(std::string_view key) {
        if (failure_) return nullptr;
        // The lookup goes by the type T alone; `key` only appears in the message. A missing
        // QuitGate in quit_ack gives "state `gate` is not managed for command `quit_ack`".
        auto value = app_.state().template get<T>();
        if (!value) failure_ = "state `" + std::string(key) + "` is not managed for command `" + call_.command + "`";
        return value;
    }

    // Absent or null counts as not given.
    std::optional<std::string> optional_text(std::string_view key) {
        // The nullopt result has two meanings, not given or failed, and only failure() tells them
        // apart. A "title" of 5 is a failure, while a null "title" is simply absent.
        const json* value = argument(key);
        if (value == nullptr || value->is_null()) return std::nullopt;
        return convert<std::string>(key, *value);
    }

    std::optional<std::string> required_text(std::string_view key) { return required<std::string>(key); }
    std::optional<bool> required_bool(std::string_view key) { return required<bool>(key); }

private:
    const json* argument(std::string_view key) const {
        // Arguments that are not a JSON object are treated as if the key were missing: fine for an
        // optional value, a failure for a required one. The pointer returned leads into the call's
        // own arguments.
        if (failure_ || !call_.args.is_object()) return nullptr;
        const auto found = call_.args.find(std::string(key));
        return found == call_.args.end() ? nullptr : &*found;
    }

    template <class T>
    std::optional<T> required(std::string_view key) {
        if (failure_) return std::nullopt;
        const json* value = argument(key);
        // Only an absent key is reported as missing. An explicit null goes on to convert and fails
        // there as a type mismatch, so the page gets a different reason.
        if (value == nullptr) {
            invalid(key, "command " + call_.command + " missing required key " + std::string(key));
            return std::nullopt;
        }
        return convert<T>(key, *value);
    }

    // The reason is the JSON reader's own description of the mismatch.
    template <class T>
    std::optional<T> convert(std::string_view key, const json& value) {
        try {
            return value.get<T>();
        } catch (const json::type_error& e) {
            const std::string_view what = e.what();
            // The library's text starts with a bracketed exception id, which is cut off:
            // "[json.exception.type_error.302] type must be string, but is number" becomes "type
            // must be string, but is number". Without "] " the whole text is kept. The view points
            // into `e`, so it is copied into a string within the handler.
            const std::size_t prefix_end = what.find("] ");
            invalid(key, std::string(prefix_end == std::string_view::npos ? what : what.substr(prefix_end + 2)));
            return std::nullopt;
        }
    }

    // Without its "quit" value, quit_answer is rejected with "invalid args `quit` for command
    // `quit_answer`: command quit_answer missing required key quit".
    void invalid(std::string_view key, const std::string& reason) {
        failure_ = "invalid args `" + std::string(key) + "` for command `" + call_.command + "`: " + reason;
    }

    App& app_;
    const PageCall& call_;
    std::optional<std::string> failure_;
};

Result<json> failed(const std::string& text) { return platform::fail(text); }

// What a task's body answers; nothing when no reply is to be sent.
using TaskAnswer = std::optional<Result<json>>;

Result<json> quit_ack(App& app, const PageCall& call) {
    CallValues values(app, call);
    const auto window = values.window();
    const auto gate = values.state<menu::QuitGate>("gate");
    if (const auto& failure = values.failure()) return failed(*failure);
    menu::quit_ack(*gate, window->label());
    return json(nullptr);
}

// The values are taken in the order window, gate, quit, so a call that lacks several of them is
// answered for the first one only. `*quit` is sound after the check, because required_bool yields
// nullopt only together with a failure.
Result<json> quit_answer(App& app, const PageCall& call) {
    CallValues values(app, call);
    const auto window = values.window();
    const auto gate = values.state<menu::QuitGate>("gate");
    const std::optional<bool> quit = values.required_bool("quit");
    if (const auto& failure = values.failure()) return failed(*failure);
    menu::quit_answer(app, *gate, window->label(), *quit);
    return json(nullptr);
}

Result<json> take_pending_open(App& app, const PageCall& call) {
    CallValues values(app, call);
    const auto pending = values.state<menu::PendingOpen>("pending");
    if (const auto& failure = values.failure()) return failed(*failure);
    const std::optional<std::string> path = pending->take();
    // A null answer tells the page that no path was waiting; it is a resolved call, not a rejected
    // one.
    return path ? json(*path) : json(nullptr);
}

runtime::Task<TaskAnswer> open_app_command(App& app, const PageCall& call) {
    CallValues values(app, call);
    const auto shell = values.state<Shell>("shell");
    if (const auto& failure = values.failure()) co_return failed(*failure);
    // The local shared pointer keeps the Shell alive while this coroutine is suspended, as
    // open_app takes it by reference.
    Result<std::string> address = co_await open_app(*shell);
    if (!address) co_return failed(address.error());
    co_return json(std::move(address).value());
}

runtime::Task<TaskAnswer> update_check_command(App& app, const PageCall&) { co_return co_await update_check(app); }

// After an installation the application restarts, and the gate page goes
// with it unanswered.
runtime::Task<TaskAnswer> update_install_command(App& app, const PageCall&) { co_return co_await update_install(app); }

runtime::Task<TaskAnswer> pick_folder(App& app, const PageCall& call) {
    CallValues values(app, call);
    auto window = values.window();
    auto title = values.optional_text("title");
    auto start = values.optional_text("start");
    if (const auto& failure = values.failure()) co_return failed(*failure);
    // The values are moved out only after the failure check. An absent title or start reaches the
    // picker as nullopt and is not an error.
    co_return co_await menu::pick_folder(app, std::move(window), std::move(title), std::move(start));
}

runtime::Task<TaskAnswer> pick_open_path(App& app, const PageCall& call) {
    CallValues values(app, call);
    auto window = values.window();
    if (const auto& failure = values.failure()) co_return failed(*failure);
    co_return co_await menu::pick_open_path(app, std::move(window));
}

runtime::Task<TaskAnswer> pick_save_path(App& app, const PageCall& call) {
    CallValues values(app, call);
    auto window = values.window();
    auto name = values.required_text("name");
    if (const auto& failure = values.failure()) co_return failed(*failure);
    co_return co_await menu::pick_save_path(app, std::move(window), std::move(*name));
}

void send(const platform::Reply& reply, Result<json> answer) {
    if (answer) {
        reply.resolve(std::move(answer).value());
    } else {
        reply.reject(answer.error());
    }
}

using AtOnceBody = Result<json> (*)(App&, const PageCall&);
using TaskBody = runtime::Task<TaskAnswer> (*)(App&, const PageCall&);

// The task owns the call; `app` outlives its runtime and so every task. A
// body that throws still answers, so that the page's call settles.
runtime::Task<void> run_task(App& app, PageCall call, TaskBody body) {
    TaskAnswer answer;
    try {
        // The body gets a reference to `call`, a parameter held by value in this coroutine's
        // frame, so it stays valid across each suspension of the body.
        answer = co_await body(app, call);
    } catch (const std::exception& e) {
        answer.emplace(platform::fail(e.what()));
    } catch (...) {
        answer.emplace(platform::fail("the command failed"));
    }
    // An empty answer leaves the reply untouched. Failures caught above have filled `answer`, so
    // they are sent as rejections.
    if (answer) send(call.reply, std::move(*answer));
}

// The pointer that is set decides where a command runs. At-once bodies return their answer
// directly and so cannot wait on a task; the others are coroutines.
struct Command {
    std::string_view name;
    AtOnceBody at_once = nullptr;  // exactly one of the two is set
    TaskBody task = nullptr;
};

// To add a command, write a body of either kind and enter it here under the name pages use. Names
// must be distinct, since the search stops at the first match.
constexpr std::array kCommands = {
    Command{.name = "open_app", .task = open_app_command},
    Command{.name = "update_check", .task = update_check_command},
    Command{.name = "update_install", .task = update_install_command},
    Command{.name = "pick_folder", .task = pick_folder},
    Command{.name = "pick_open_path", .task = pick_open_path},
    Command{.name = "pick_save_path", .task = pick_save_path},
    Command{.name = "quit_ack", .at_once = quit_ack},
    Command{.name = "quit_answer", .at_once = quit_answer},
    Command{.name = "take_pending_open", .at_once = take_pending_open},
};

}  // namespace

std::optional<PageCall> dispatch_command(App& app, PageCall call) {
    const auto command = std::ranges::find(kCommands, call.command, &Command::name);
    // The call is handed back whole with its reply unanswered, so answering it is up to the
    // caller.
    if (command == kCommands.end()) return call;
    if (command->at_once != nullptr) {
        send(call.reply, command->at_once(app, call));
    } else {
        // `command` points into the constant table and not into `call`, so its name and body
        // remain valid although the call is moved away in the same expression.
        app.runtime().spawn(run_task(app, std::move(call), command->task), std::string(command->name));
    }
    return std::nullopt;
}

}  // namespace quorvel
