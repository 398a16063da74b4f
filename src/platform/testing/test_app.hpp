#pragma once

// The application on the in-memory test platform: windows whose addresses
// and focus the test sets, a simulated main thread, a real runtime, and
// page-command calls that the test injects. Nothing here touches a display.
//
// Exit requests go as on the real platform: raised on the main thread to the
// run-event handler, which may hold them back; one that goes through destroys
// every window without a close request, ends the main thread's loop and is
// recorded as the exit code. Closing the last window raises one with code 0.
// `run` is not available (it never returns): the run-event handler is given
// to the constructor instead, and `run` aborts with a message if called.

#include <future>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/app_builder.hpp"
#include "platform/context/context.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/testing/test_file_dialogs.hpp"
#include "platform/testing/test_main_thread.hpp"
#include "platform/testing/test_window.hpp"

namespace quorvel::platform::testing {

// How an injected call was answered.
struct TestReply {
    bool ok = false;
    nlohmann::json value;
    friend bool operator==(const TestReply&, const TestReply&) = default;
};
std::ostream& operator<<(std::ostream& out, const TestReply& reply);

class TestApp final : public App {
public:
    // `settings` gives the state registry, the page-command handler and the
    // window-event handler; its setup hook is not run. `on_run_event` is the
    // handler that `run` would take.
    explicit TestApp(Context context, AppSettings settings = {}, RunEventHandler on_run_event = {});
    ~TestApp() override;
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    MainThread& main_thread() override { return main_; }
    runtime::Runtime& runtime() override { return runtime_; }
    StateRegistry& state() override { return *settings_.state; }
    const Context& context() const override { return context_; }
    // The `args` of the settings.
    const std::vector<std::string>& launch_args() const override { return settings_.args; }

    std::vector<WindowPtr> windows() override;
    WindowPtr window(std::string_view label) override;
    std::vector<WindowInfo> window_infos() override;
    // Records the WindowSpec and opens a window on its address ("quorvel://localhost/"
    // and the path for a packaged page).
    Result<WindowPtr> build_window(WindowSpec spec) override;
    // Records the bar; the handler takes the choices that the test makes.
    Status set_menu(MenuBar bar) override;
    void on_menu_event(MenuEventHandler handler) override;
    void request_exit(int code) override;
    // Recorded as an exit request with kRestartExitCode, and counted.
    void restart() override;

    const Components& components() const override { return settings_.components; }
    // The test's dialogs when the settings register the component.
    FileDialogs* file_dialogs() override;

    Result<std::filesystem::path> data_dir() override;
    Result<std::filesystem::path> downloads_dir() override;
    Result<std::filesystem::path> resource_dir() override;
    Result<std::filesystem::path> executable_path() override;
    Result<std::filesystem::path> known_folder(KnownFolder folder) override;

    [[noreturn]] void run(RunEventHandler on_run_event) override;

    // --- set by the test ---
    std::shared_ptr<TestWindow> add_window(std::string label, std::optional<std::string> url);
    std::shared_ptr<TestWindow> test_window(std::string_view label);
    // The focused window's label; nothing when no window has the focus.
    void set_focused(std::optional<std::string> label);
    std::optional<std::string> focused() const;
    // The path service answers an error until a folder is set.
    void set_data_dir(std::filesystem::path dir);
    void set_downloads_dir(std::filesystem::path dir);
    void set_resource_dir(std::filesystem::path dir);
    void set_executable_path(std::filesystem::path path);
    TestFileDialogs& test_dialogs() { return dialogs_; }
    void set_known_folder(KnownFolder folder, std::filesystem::path dir);

    // Delivers a page-command call on the main thread, from the window with
    // `window_label` (its web view has the same label) or, without a label,
    // from a web view in no window. A label that names no open window is a
    // web view in no window too. The future holds the answer.
    std::future<TestReply> inject_call(std::optional<std::string> window_label, std::string page_url,
                                       std::string command, nlohmann::json args = nullptr);

    // A later launch of the application, as the single-instance component
    // hands it over: the settings' second-instance handler, if any, runs on
    // the main thread; this returns once it has returned.
    Status inject_second_launch(std::vector<std::string> args, std::string cwd);

    // Chooses the custom item `id` of the menu bar, as a person would: the
    // menu-event handler gets it on the main thread. Returns once it has run.
    void choose_menu_item(std::string id);

    // Returns once the main thread has run everything posted before, or at
    // once when its loop has ended.
    void settle();

    // --- recorded ---
    // Every exit request, held back or not, the last window's included.
    std::vector<int> exit_requests() const;
    int restarts() const;
    // The code the application exited with; nothing while it runs.
    std::optional<int> exit_code() const;
    std::vector<WindowSpec> built_specs() const;
    // The bar last set, if any.
    std::optional<MenuBar> menu_bar() const;

private:
    friend class TestWindow;
    void raise_close_request(TestWindow& window);
    void raise_exit_request(int code, bool can_prevent);
    void quit(int code);

    Context context_;
    AppSettings settings_;
    const RunEventHandler on_run_event_;

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<TestWindow>, std::less<>> windows_;
    std::optional<std::string> focused_;
    std::optional<std::filesystem::path> data_dir_;
    std::optional<std::filesystem::path> downloads_dir_;
    std::optional<std::filesystem::path> resource_dir_;
    std::optional<std::filesystem::path> executable_path_;
    std::map<KnownFolder, std::filesystem::path> known_folders_;
    std::vector<int> exit_requests_;
    int restarts_ = 0;
    std::optional<int> exit_code_;
    std::vector<WindowSpec> built_specs_;
    std::optional<MenuBar> menu_bar_;
    MenuEventHandler on_menu_event_;

    // Declared last: both stop before anything they may reach is destroyed.
    TestMainThread main_;
    runtime::Runtime runtime_{2, 2};
    // Goes first: a dialog left open resumes its task on the runtime, whose
    // io_context must still exist.
    TestFileDialogs dialogs_{main_};
};

}  // namespace quorvel::platform::testing
