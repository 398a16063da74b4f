#include "platform/main_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "platform/testing/test_app.hpp"
#include "platform/testing/test_main_thread.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

// Keeps the main thread busy from the moment it is made until `release`.
class BusyMainThread {
public:
    explicit BusyMainThread(MainThread& main) {
        auto started = std::make_shared<std::promise<void>>();
        auto running = started->get_future();
        EXPECT_TRUE(main.post([started, released = released_] {
            started->set_value();
            released.wait();
        }));
        running.wait();
    }
    ~BusyMainThread() { release(); }

    void release() {
        if (!released_done_) release_.set_value();
        released_done_ = true;
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    bool released_done_ = false;
};

// Runs `work` (a task, or a function that makes one and lives as long as
// it) on `rt`; the future holds its result.
template <class W>
auto start(runtime::Runtime& rt, W&& work) {
    return asio::co_spawn(rt.executor(), std::forward<W>(work), asio::use_future);
}

// A future needs a default value; an answer has none.
template <class T>
runtime::Task<std::optional<T>> optional_of(runtime::Task<T> task) {
    co_return co_await std::move(task);
}

TEST(MainThreadAsk, ATaskAwaitingTheMainThreadHoldsNoWorkerAndResumesOnItsOwn) {
    runtime::Runtime rt(1, 1);  // made first: it outlives everything the main thread may still answer
    testing::TestApp app{Context{}};
    app.add_window("main", "quorvel://localhost/index.html");
    app.add_window("job-1", "http://127.0.0.1:9/");
    app.set_focused("job-1");
    BusyMainThread busy(app.main_thread());

    struct Asked {
        Result<std::vector<WindowInfo>> infos;
        bool resumed_on_runtime;
    };
    auto asked = start(rt, [&]() -> runtime::Task<std::optional<Asked>> {
        auto infos = co_await app.main_thread().ask([&app] { return app.window_infos(); });
        co_return Asked{std::move(infos), rt.executor().running_in_this_thread()};
    });
    // The runtime's one worker is free while the question waits.
    auto other = start(rt, []() -> runtime::Task<int> { co_return 7; });
    ASSERT_EQ(other.wait_for(10s), std::future_status::ready) << "the ask holds the only worker";
    EXPECT_EQ(asked.wait_for(0s), std::future_status::timeout) << "answered while the main thread was busy";

    busy.release();
    ASSERT_EQ(asked.wait_for(10s), std::future_status::ready);
    Asked answer = *asked.get();
    EXPECT_TRUE(answer.resumed_on_runtime);
    ASSERT_TRUE(answer.infos) << answer.infos.error();
    EXPECT_EQ(*answer.infos, (std::vector<WindowInfo>{{"job-1", "http://127.0.0.1:9/", true},
                                                      {"main", "quorvel://localhost/index.html", false}}));
}

TEST(MainThreadAsk, TheEndedLoopIsTheAnswerWhetherTheQuestionWaitedOrCameLate) {
    runtime::Runtime rt(1, 1);
    testing::TestMainThread main;
    BusyMainThread busy(main);
    bool ran = false;
    auto waited = start(rt, optional_of(main.ask([&ran] { ran = true; })));
    // Once this has run, the single worker has parked the question before it.
    start(rt, []() -> runtime::Task<void> { co_return; }).wait();

    main.close();  // the question is still queued: dropped unrun
    busy.release();
    ASSERT_EQ(waited.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waited.get()->error(), "the event loop has ended");
    EXPECT_FALSE(ran);

    auto late = start(rt, optional_of(main.ask([] { return 1; })));
    ASSERT_EQ(late.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(late.get()->error(), "the event loop has ended");
    EXPECT_EQ(main.call([] { return 1; }).error(), "the event loop has ended");
}

TEST(MainThreadAsk, OnTheMainThreadItAnswersAtOnce) {
    testing::TestMainThread main;
    auto answer = main.call([&main] {
        // A loop on the main thread itself: a posted question would wait behind
        // this very call for ever.
        asio::io_context io;
        auto asked = asio::co_spawn(io, optional_of(main.ask([] { return 5; })), asio::use_future);
        io.run();
        return *asked.get();
    });
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer);
    EXPECT_EQ(answer->value(), 5);
}

TEST(MainThreadAsk, TheExitOfTheTestAppEndsTheLoopForAskingTasks) {
    runtime::Runtime rt(1, 1);
    testing::TestApp app{Context{}};
    auto window = app.add_window("main", "http://127.0.0.1:9/");
    app.request_exit(0);
    app.settle();
    ASSERT_EQ(app.exit_code(), 0);

    auto asked = start(rt, optional_of(app.main_thread().ask([window] { return window->url(); })));
    ASSERT_EQ(asked.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(asked.get()->error(), "the event loop has ended");
}

}  // namespace
}  // namespace quorvel::platform
