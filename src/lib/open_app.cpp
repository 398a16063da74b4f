/*
 * Waits on the engine's status channel until the start has ended or the time limit has passed,
 * then makes the session address from the handle in the engine slot. Failures come back as text
 * for the page.
 */
#include "lib/open_app.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <variant>

#include "platform/log/log.hpp"

namespace quorvel {

using namespace asio::experimental::awaitable_operators;

std::string session_address(const engine::EngineHandle& engine) {
    // The parts are joined without a separator, so base_url has to bring its own trailing slash.
    return engine.base_url + "__quorvel/session?t=" + engine.token;
}

runtime::Task<platform::Result<std::string>> open_app(Shell& shell) {
    co_return co_await open_app(shell, kOpenAppTimeLimit);
}

runtime::Task<platform::Result<std::string>> open_app(Shell& shell, std::chrono::steady_clock::duration limit) {
    auto receiver = shell.status->subscribe();
    // One fixed end point serves the whole loop, so repeated status changes do not extend the
    // wait.
    asio::steady_timer deadline(co_await asio::this_coro::executor, std::chrono::steady_clock::now() + limit);

    // Looked at before the first wait, so an ended start answers at once.
    EngineStatus status = receiver.borrow_and_update();
    while (std::holds_alternative<EngineStarting>(status)) {
        // Whichever finishes first cancels the other: index 0 is the status change, index 1 the
        // timer.
        const auto outcome = co_await (receiver.changed() || deadline.async_wait(asio::use_awaitable));
        if (outcome.index() == 1) co_return platform::fail("The drawing engine is taking too long to start.");
        if (!std::get<0>(outcome)) co_return platform::fail("channel closed");
        status = receiver.borrow_and_update();
    }
    if (const auto* failed = std::get_if<EngineFailed>(&status)) co_return platform::fail(failed->message);

    std::string address;
    {
        auto slot = co_await shell.engine_slot.lock();
        // The engine can have been taken out by stop_engine after Ready was published, so the slot
        // is checked as well.
        if (!slot->has_value()) co_return platform::fail("engine stopped");
        address = session_address(**slot);
    }
    log::info(log::kLib, "opening the app from the engine");
    co_return address;
}

}  // namespace quorvel
