#pragma once

// Reading the engine's standard output: every line goes into the shell log,
// and the first announcement line hands the engine's base address to the
// launch through a one-shot channel.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os/fd.hpp"

namespace quorvel::engine {

namespace detail {
struct AddressSlot {
    std::mutex lock;
    std::condition_variable arrived;
    std::optional<std::string> address;
    bool receiver_gone = false;
};
}  // namespace detail

// The reader's end. Sending works once; it fails when the launch has already
// given up.
class AddressSender {
public:
    explicit AddressSender(std::shared_ptr<detail::AddressSlot> slot) : slot_(std::move(slot)) {}
    AddressSender(AddressSender&&) noexcept = default;
    AddressSender& operator=(AddressSender&&) noexcept = default;
    AddressSender(const AddressSender&) = delete;
    AddressSender& operator=(const AddressSender&) = delete;

    // Hands the address over and lets go of the channel, whatever the outcome.
    bool send(std::string address);
    bool holds() const noexcept { return slot_ != nullptr; }

private:
    std::shared_ptr<detail::AddressSlot> slot_;
};

// The launch's end. Dropping it makes any later send fail.
class AddressReceiver {
public:
    explicit AddressReceiver(std::shared_ptr<detail::AddressSlot> slot) : slot_(std::move(slot)) {}
    AddressReceiver(AddressReceiver&&) noexcept = default;
    AddressReceiver& operator=(AddressReceiver&&) = delete;
    ~AddressReceiver();

    // Waits up to `limit` for the address. A reader that ended without one
    // does not cut the wait short, so the caller's loop keeps its pace.
    std::optional<std::string> wait_for(std::chrono::milliseconds limit);

private:
    std::shared_ptr<detail::AddressSlot> slot_;
};

std::pair<AddressSender, AddressReceiver> make_address_channel();

// What follows the announcement prefix on a valid UTF-8 line, trimmed of
// Unicode white space at both ends; nothing when the line is no announcement.
std::optional<std::string> announced_address(std::string_view line);

// Thread body: reads `out` to its end, logging every line as "engine: ...".
// Owns both arguments; closes `out` when it ends.
void read_engine_stdout(AddressSender sender, platform::UniqueFd out) noexcept;

}  // namespace quorvel::engine
