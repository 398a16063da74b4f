#include "lib/final_exit.hpp"

#include <asio/redirect_error.hpp>
#include <asio/signal_set.hpp>
#include <asio/use_awaitable.hpp>
#include <csignal>
#include <system_error>

#include "engine/engine_task.hpp"
#include "lib/shell.hpp"
#include "platform/log/log.hpp"

namespace quorvel {

runtime::Task<void> watch_sigterm(platform::App& app) {
    asio::signal_set signals(co_await asio::this_coro::executor);
    std::error_code failed;
    signals.add(SIGTERM, failed);
    if (failed) co_return;
    bool first = true;
    // The registration is kept until the runtime ends: dropping it would give
    // SIGTERM its default action back, so a second one would end the process.
    while (true) {
        std::error_code waited;
        co_await signals.async_wait(asio::redirect_error(asio::use_awaitable, waited));
        if (waited) co_return;
        if (!first) continue;
        first = false;
        log::info(log::kLib, "SIGTERM");
        app.request_exit(0);
    }
}

runtime::Task<void> final_exit(platform::App& app) {
    if (auto shell = app.state().get<Shell>()) co_await engine::stop_engine(app.runtime(), *shell);
    log::info(log::kLib, "bye");
    app.request_exit(0);
}

}  // namespace quorvel
