/*
 * Keeps a whole application in memory: windows, menu, folders and exit codes are members that a
 * test sets and reads back. One non-recursive mutex guards that state, and application callbacks
 * run with it released, since they may call straight back in. Work for the main thread goes
 * through main_, by call to wait for it or by post to queue it. An exit has one path: request_exit
 * or restart records it, raise_exit_request puts it to the run-event handler on the main thread,
 * and quit empties the window map and closes the loop.
 */
#include "platform/testing/test_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <variant>

#include "platform/log/log.hpp"
#include "platform/page_api/page_commands.hpp"

namespace quorvel::platform::testing {
namespace {

// Callers hold the mutex, because `dir` refers to a guarded member; the path is returned as a
// copy. An unset folder gives an error naming it, such as "no data folder on the test platform".
Result<std::filesystem::path> folder(const std::optional<std::filesystem::path>& dir, const char* what) {
    if (!dir) return fail(std::string("no ") + what + " folder on the test platform");
    return *dir;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const TestReply& reply) {
    return out << (reply.ok ? "ok " : "error ") << reply.value.dump();
}

TestApp::TestApp(Context context, AppSettings settings, RunEventHandler on_run_event)
    : context_(std::move(context)), settings_(std::move(settings)), on_run_event_(std::move(on_run_event)) {}

TestApp::~TestApp() {
    // The main thread first: runtime tasks waiting for it then see it gone
    // and end instead of waiting for ever.
    main_.stop();
    runtime_.shutdown();
}

// A snapshot in label order; its shared pointers keep a window alive even if it leaves the map
// while the caller walks the list.
std::vector<WindowPtr> TestApp::windows() {
    std::lock_guard lock(mutex_);
    std::vector<WindowPtr> open;
    open.reserve(windows_.size());
    for (const auto& [label, window] : windows_) open.push_back(window);
    return open;
}

WindowPtr TestApp::window(std::string_view label) { return test_window(label); }

std::shared_ptr<TestWindow> TestApp::test_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

std::vector<WindowInfo> TestApp::window_infos() {
    main_.require_current("App::window_infos");
    return infos_of(windows());
}

Result<WindowPtr> TestApp::build_window(WindowSpec spec) {
    // call waits for the lambda, which is why `spec` can be captured by reference; flatten folds
    // the lambda's own Result into the one that call returns.
    return flatten(main_.call([this, &spec]() -> Result<WindowPtr> {
        std::lock_guard lock(mutex_);
        // Checked and inserted under one lock, so two builds with the same label cannot both
        // succeed.
        if (windows_.contains(spec.label)) {
            return fail("a window with the label `" + spec.label + "` already exists");
        }
        auto window = std::make_shared<TestWindow>(*this, spec.label, address_text(spec.address), spec.title);
        windows_.emplace(spec.label, window);
        built_specs_.push_back(std::move(spec));
        return WindowPtr(window);
    }));
}

Status TestApp::set_menu(MenuBar bar) {
    std::lock_guard lock(mutex_);
    menu_bar_ = std::move(bar);
    return {};
}

void TestApp::on_menu_event(MenuEventHandler handler) {
    std::lock_guard lock(mutex_);
    on_menu_event_ = std::move(handler);
}

void TestApp::choose_menu_item(std::string id) {
    (void)main_.call([this, &id] {
        // Copied out so that the handler runs unlocked: it is given the application and would
        // deadlock on the first method that takes the mutex.
        MenuEventHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = on_menu_event_;
        }
        if (handler) handler(*this, id);
    });
}

void TestApp::request_exit(int code) {
    {
        std::lock_guard lock(mutex_);
        exit_requests_.push_back(code);
    }
    if (main_.post([this, code] { raise_exit_request(code, true); })) return;
    // Where the real platform ends the process with `code`.
    log::error(log::kPlatform, [] { return std::string("failed to exit: ") + kLoopEnded; });
    std::lock_guard lock(mutex_);
    // An earlier code wins: after quit(0), request_exit(3) adds 3 to the recorded requests but
    // leaves the exit code at 0.
    if (!exit_code_) exit_code_ = code;
}

void TestApp::raise_exit_request(int code, bool can_prevent) {
    if (exit_goes_through(*this, on_run_event_, code, can_prevent)) quit(code);
}

void TestApp::quit(int code) {
    std::map<std::string, std::shared_ptr<TestWindow>, std::less<>> open;
    {
        std::lock_guard lock(mutex_);
        exit_code_ = code;
        open.swap(windows_);
    }
    // Destroyed directly, so no window raises a close request of its own.
    for (const auto& [label, window] : open) window->closed_ = true;
    // close and not stop: this runs on the main thread, which stop would try to join. Work still
    // queued, later exit requests included, is dropped unrun.
    main_.close();
}

void TestApp::restart() {
    {
        std::lock_guard lock(mutex_);
        exit_requests_.push_back(kRestartExitCode);
        ++restarts_;
    }
    // Takes the same route as request_exit but passes false for can_prevent. The request stays
    // recorded and counted even when the loop refuses the post.
    if (main_.post([this] { raise_exit_request(kRestartExitCode, false); })) return;
    log::error(log::kPlatform, [] { return std::string("failed to restart: ") + kLoopEnded; });
    std::lock_guard lock(mutex_);
    if (!exit_code_) exit_code_ = kRestartExitCode;
}

FileDialogs* TestApp::file_dialogs() { return settings_.components.file_dialogs ? &dialogs_ : nullptr; }

Result<std::filesystem::path> TestApp::executable_path() {
    std::lock_guard lock(mutex_);
    if (!executable_path_) return fail("no executable on the test platform");
    return *executable_path_;
}

Result<std::filesystem::path> TestApp::data_dir() {
    std::lock_guard lock(mutex_);
    return folder(data_dir_, "data");
}

Result<std::filesystem::path> TestApp::downloads_dir() {
    std::lock_guard lock(mutex_);
    return folder(downloads_dir_, "Downloads");
}

Result<std::filesystem::path> TestApp::resource_dir() {
    std::lock_guard lock(mutex_);
    return folder(resource_dir_, "resource");
}

Result<std::filesystem::path> TestApp::known_folder(KnownFolder folder) {
    std::lock_guard lock(mutex_);
    const auto found = known_folders_.find(folder);
    if (found == known_folders_.end()) return fail("no such known folder on the test platform");
    return found->second;
}

void TestApp::run(RunEventHandler) {
    std::fputs("TestApp::run: the test platform has no event loop to run\n", stderr);
    std::abort();
}

void TestApp::set_executable_path(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    executable_path_ = std::move(path);
}

// Unlike build_window, this replaces a window already under the label, does not go through the
// main thread and leaves built_specs alone.
std::shared_ptr<TestWindow> TestApp::add_window(std::string label, std::optional<std::string> url) {
    auto window = std::make_shared<TestWindow>(*this, label, std::move(url), std::string());
    std::lock_guard lock(mutex_);
    windows_.insert_or_assign(std::move(label), window);
    return window;
}

void TestApp::set_focused(std::optional<std::string> label) {
    std::lock_guard lock(mutex_);
    focused_ = std::move(label);
}

std::optional<std::string> TestApp::focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}

void TestApp::set_data_dir(std::filesystem::path dir) {
    std::lock_guard lock(mutex_);
    data_dir_ = std::move(dir);
}

void TestApp::set_downloads_dir(std::filesystem::path dir) {
    std::lock_guard lock(mutex_);
    downloads_dir_ = std::move(dir);
}

void TestApp::set_resource_dir(std::filesystem::path dir) {
    std::lock_guard lock(mutex_);
    resource_dir_ = std::move(dir);
}

void TestApp::set_known_folder(KnownFolder folder, std::filesystem::path dir) {
    std::lock_guard lock(mutex_);
    known_folders_.insert_or_assign(folder, std::move(dir));
}

std::future<TestReply> TestApp::inject_call(std::optional<std::string> window_label, std::string page_url,
                                            std::string command, nlohmann::json args) {
    auto answer = std::make_shared<std::promise<TestReply>>();
    auto future = answer->get_future();
    // The window is looked up now, on the calling thread, so the call keeps the one that was open
    // when it was injected, even if it closes before delivery.
    PageCall call{
        .command = std::move(command),
        .args = std::move(args),
        .window = window_label ? window(*window_label) : nullptr,
        .webview_label = window_label.value_or(std::string()),
        .page_url = std::move(page_url),
        .reply = Reply([answer](bool ok, nlohmann::json value) {
            // Can succeed only once per call: a second set_value on the same promise throws
            // std::future_error.
            answer->set_value(TestReply{ok, std::move(value)});
        }),
    };
    main_.post(
        [this, call = std::move(call)]() mutable { deliver_page_call(*this, settings_.commands, std::move(call)); });
    return future;
}

Status TestApp::inject_second_launch(std::vector<std::string> args, std::string cwd) {
    if (!settings_.second_instance) return {};
    return main_.call([this, &args, &cwd] { settings_.second_instance(*this, std::move(args), std::move(cwd)); });
}

// The empty task queues behind the work already posted, so waiting for it waits for that work too.
void TestApp::settle() {
    (void)main_.call([] {});
}

std::vector<int> TestApp::exit_requests() const {
    std::lock_guard lock(mutex_);
    return exit_requests_;
}

int TestApp::restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

std::optional<int> TestApp::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

std::optional<MenuBar> TestApp::menu_bar() const {
    std::lock_guard lock(mutex_);
    return menu_bar_;
}

std::vector<WindowSpec> TestApp::built_specs() const {
    std::lock_guard lock(mutex_);
    return built_specs_;
}

void TestApp::raise_close_request(TestWindow& window) {
    WindowEvent event = CloseRequested{};
    if (settings_.window_events) settings_.window_events(*this, window, event);
    if (std::get<CloseRequested>(event).prevented()) return;
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = windows_.find(window.label());
        // The label may by now belong to another window, because add_window replaces entries.
        // Adding "main" twice and closing the first finds the second there, so that one stays and
        // `last` is false.
        if (found != windows_.end() && found->second.get() == &window) windows_.erase(found);
        last = windows_.empty();
    }
    window.closed_ = true;
    // Asked for after the lock is released, as request_exit takes the mutex itself. The run-event
    // handler may hold the exit back, but this window is already gone by then.
    if (last) request_exit(0);
}

}  // namespace quorvel::platform::testing
