/*
 * Cuts the engine's output into lines, logs them and passes the first announced address to the
 * waiting launch. read_engine_stdout runs on its own thread and owns the sender; the launch polls
 * the receiver. The two ends share one slot, whose mutex guards both the address and the flag that
 * says the receiver is gone.
 */
#include "engine/engine_stdout.hpp"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/log/log.hpp"
#include "platform/text/utf8.hpp"

namespace quorvel::engine {
namespace {

constexpr std::string_view kAnnouncementPrefix = "QUORVEL_LISTEN ";
constexpr std::size_t kReadBufferSize = 8192;

// Strips the newline before the carriage return, so "abc\r\n" becomes "abc"; the other order would
// leave the "\r".
void handle_line(std::string_view line, AddressSender& sender) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line that is not UTF-8 is logged repaired and reading goes on: an
    // engine whose output nobody reads blocks on a full pipe or dies of
    // SIGPIPE.
    log::info(log::kEngine, [&] { return "engine: " + platform::to_utf8_lossy(line); });
    // The first announcement empties the sender, so later ones are only logged.
    if (!sender.holds()) return;
    if (auto address = announced_address(line)) sender.send(std::move(*address));
}

}  // namespace

bool AddressSender::send(std::string address) {
    // Taking the slot out of the member makes a second send return false.
    auto slot = std::move(slot_);
    if (!slot) return false;
    {
        std::lock_guard guard(slot->lock);
        if (slot->receiver_gone) return false;
        slot->address = std::move(address);
    }
    // The local shared pointer keeps the slot alive here even if the receiver has gone since the
    // unlock.
    slot->arrived.notify_all();
    return true;
}

AddressReceiver::~AddressReceiver() {
    // A moved-from receiver has no slot to mark.
    if (!slot_) return;
    std::lock_guard guard(slot_->lock);
    slot_->receiver_gone = true;
}

std::optional<std::string> AddressReceiver::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock guard(slot_->lock);
    // The predicate also catches an address sent before the wait began, and ignores spurious
    // wake-ups.
    if (!slot_->arrived.wait_for(guard, limit, [&] { return slot_->address.has_value(); })) return std::nullopt;
    return std::exchange(slot_->address, std::nullopt);
}

std::pair<AddressSender, AddressReceiver> make_address_channel() {
    auto slot = std::make_shared<detail::AddressSlot>();
    return {AddressSender(slot), AddressReceiver(slot)};
}

std::optional<std::string> announced_address(std::string_view line) {
    if (!line.starts_with(kAnnouncementPrefix) || !platform::is_valid_utf8(line)) return std::nullopt;
    return std::string(platform::trim_white_space(line.substr(kAnnouncementPrefix.size())));
}

void read_engine_stdout(AddressSender sender, platform::UniqueFd out) noexcept {
    pthread_setname_np(pthread_self(), "quorvel-engine-out");
    try {
        std::array<char, kReadBufferSize> buffer;
        std::string line;
        for (;;) {
            const ssize_t count = ::read(out.get(), buffer.data(), buffer.size());
            // An interrupted read is retried; end of file or another error ends the loop.
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            std::string_view chunk(buffer.data(), static_cast<std::size_t>(count));
            while (!chunk.empty()) {
                const std::size_t end = chunk.find('\n');
                if (end == std::string_view::npos) {
                    // Keeps an unfinished line for the next read: "QUORVEL_LIS" followed by "TEN
                    // x\n" is handled as one line.
                    line.append(chunk);
                    break;
                }
                line.append(chunk.substr(0, end + 1));
                chunk.remove_prefix(end + 1);
                handle_line(line, sender);
                line.clear();
            }
        }
        // Output may end without a newline; the remainder still counts as a line.
        if (!line.empty()) handle_line(line, sender);
    } catch (...) {
        // Only allocation can fail here; the thread ends like at a read error
        // and nothing escapes it.
    }
}

}  // namespace quorvel::engine
