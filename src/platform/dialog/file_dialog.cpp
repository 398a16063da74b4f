#include "platform/dialog/file_dialog.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace quorvel::platform::dialog {
namespace {

using Answer = Result<FileDialogAnswer>;

// Resumes the waiting task once, on its own executor: with the dialog's
// answer, or with an error when the answer can no longer come (the main
// thread dropped the job, or the backend dropped the dialog unanswered).
template <class Handler>
class Completion {
public:
    explicit Completion(Handler handler)
        : handler_(std::move(handler)), work_(asio::make_work_guard(asio::get_associated_executor(handler_))) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    ~Completion() { complete(fail("the event loop has ended")); }

    void complete(Answer answer) {
        if (done_.exchange(true)) return;
        asio::post(work_.get_executor(), [handler = std::move(handler_), answer = std::move(answer)]() mutable {
            std::move(handler)(std::move(answer));
        });
        work_.reset();
    }

private:
    Handler handler_;
    asio::executor_work_guard<asio::associated_executor_t<Handler>> work_;
    std::atomic<bool> done_{false};
};

}  // namespace

FileDialogBuilder& FileDialogBuilder::set_title(std::string title) {
    spec_.title = std::move(title);
    return *this;
}

FileDialogBuilder& FileDialogBuilder::add_filter(std::string name, std::vector<std::string> extensions) {
    spec_.filters.push_back(FileFilter{.name = std::move(name), .extensions = std::move(extensions)});
    return *this;
}

FileDialogBuilder& FileDialogBuilder::set_directory(std::filesystem::path directory) {
    spec_.directory = std::move(directory);
    return *this;
}

FileDialogBuilder& FileDialogBuilder::set_file_name(std::string name) {
    spec_.file_name = std::move(name);
    return *this;
}

FileDialogBuilder& FileDialogBuilder::set_parent(WindowPtr window) {
    spec_.parent = std::move(window);
    return *this;
}

runtime::Task<Answer> FileDialogBuilder::pick_folder() { return show(FileDialogKind::PickFolder); }
runtime::Task<Answer> FileDialogBuilder::pick_file() { return show(FileDialogKind::OpenFile); }
runtime::Task<Answer> FileDialogBuilder::save_file() { return show(FileDialogKind::SaveFile); }

runtime::Task<Answer> FileDialogBuilder::show(FileDialogKind kind) {
    FileDialogs* dialogs = app_.file_dialogs();
    if (dialogs == nullptr) co_return fail("the dialog component is not registered");
    FileDialogSpec spec = spec_;
    spec.kind = kind;
    MainThread& main = app_.main_thread();
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Answer)>(
        [&main, dialogs](auto handler, FileDialogSpec spec) {
            auto completion = std::make_shared<Completion<decltype(handler)>>(std::move(handler));
            // If the loop refuses or drops the job, the completion goes with
            // it and resumes the task with the error.
            (void)main.post([dialogs, spec = std::move(spec), completion]() mutable {
                dialogs->show(std::move(spec),
                              [completion](FileDialogAnswer answer) { completion->complete(std::move(answer)); });
            });
        },
        asio::use_awaitable, std::move(spec));
}

}  // namespace quorvel::platform::dialog
