#include "engine/engine_stdout.hpp"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/log/log.hpp"
#include "platform/utf8.hpp"

namespace quorvel::engine {
namespace {

constexpr std::string_view kAnnouncementPrefix = "QUORVEL_LISTEN ";
constexpr std::size_t kReadBufferSize = 8192;

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(char byte) { return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80; }

// Decodes one character of valid UTF-8 starting at `text[0]`.
char32_t decode(std::string_view text, std::size_t length) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (length == 1) return lead;
    char32_t c = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<std::uint8_t>(text[i]) & 0x3F);
    return c;
}

std::size_t sequence_length(char lead) {
    const auto byte = static_cast<std::uint8_t>(lead);
    if (byte < 0x80) return 1;
    if (byte < 0xE0) return 2;
    if (byte < 0xF0) return 3;
    return 4;
}

// `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = sequence_length(text.front());
        if (!is_white_space(decode(text, length))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && is_continuation(text[start])) --start;
        if (!is_white_space(decode(text.substr(start), text.size() - start))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

void handle_line(std::string_view line, AddressSender& sender) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line that is not UTF-8 is logged repaired and reading goes on: an
    // engine whose output nobody reads blocks on a full pipe or dies of
    // SIGPIPE.
    log::info(log::kEngine, [&] { return "engine: " + platform::to_utf8_lossy(line); });
    if (!sender.holds()) return;
    if (auto address = announced_address(line)) sender.send(std::move(*address));
}

}  // namespace

bool AddressSender::send(std::string address) {
    auto slot = std::move(slot_);
    if (!slot) return false;
    {
        std::lock_guard guard(slot->lock);
        if (slot->receiver_gone) return false;
        slot->address = std::move(address);
    }
    slot->arrived.notify_all();
    return true;
}

AddressReceiver::~AddressReceiver() {
    if (!slot_) return;
    std::lock_guard guard(slot_->lock);
    slot_->receiver_gone = true;
}

std::optional<std::string> AddressReceiver::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock guard(slot_->lock);
    if (!slot_->arrived.wait_for(guard, limit, [&] { return slot_->address.has_value(); })) return std::nullopt;
    return std::exchange(slot_->address, std::nullopt);
}

std::pair<AddressSender, AddressReceiver> make_address_channel() {
    auto slot = std::make_shared<detail::AddressSlot>();
    return {AddressSender(slot), AddressReceiver(slot)};
}

std::optional<std::string> announced_address(std::string_view line) {
    if (!line.starts_with(kAnnouncementPrefix) || !platform::is_valid_utf8(line)) return std::nullopt;
    return std::string(trim_white_space(line.substr(kAnnouncementPrefix.size())));
}

void read_engine_stdout(AddressSender sender, platform::UniqueFd out) noexcept {
    pthread_setname_np(pthread_self(), "quorvel-engine-out");
    try {
        std::array<char, kReadBufferSize> buffer;
        std::string line;
        for (;;) {
            const ssize_t count = ::read(out.get(), buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            std::string_view chunk(buffer.data(), static_cast<std::size_t>(count));
            while (!chunk.empty()) {
                const std::size_t end = chunk.find('\n');
                if (end == std::string_view::npos) {
                    line.append(chunk);
                    break;
                }
                line.append(chunk.substr(0, end + 1));
                chunk.remove_prefix(end + 1);
                handle_line(line, sender);
                line.clear();
            }
        }
        if (!line.empty()) handle_line(line, sender);
    } catch (...) {
        // Only allocation can fail here; the thread ends like at a read error
        // and nothing escapes it.
    }
}

}  // namespace quorvel::engine
