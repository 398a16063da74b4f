/*
 * Parses shortcut text into an Accelerator, taking modifiers off the front and translating what is
 * left into a keysym name. One unknown word or key rejects the whole text.
 */
#include "platform/menu.hpp"

namespace quorvel::platform {
namespace {

std::optional<std::string> key_name(std::string_view key) {
    if (key.size() == 1) {
        const char c = key.front();
        // Capitals are folded to lower case and do not set shift, so "N" and "n" name the same
        // key.
        if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
        switch (c) {
            case '=':
                return "equal";
            case '-':
                return "minus";
            case '/':
                return "slash";
            case ',':
                return "comma";
            default:
                return std::nullopt;
        }
    }
    if (key == "Enter") return "Return";
    return std::nullopt;
}

}  // namespace

std::optional<Accelerator> read_accelerator(std::string_view text) {
    Accelerator accelerator;
    // Every word before the last "+" is a modifier; the rest is the key.
    for (auto plus = text.find('+'); plus != std::string_view::npos; plus = text.find('+')) {
        const std::string_view word = text.substr(0, plus);
        if (word == "CmdOrCtrl") {
            accelerator.primary = true;
        } else if (word == "Shift") {
            accelerator.shift = true;
        } else {
            return std::nullopt;
        }
        // "CmdOrCtrl+Shift+N" shrinks to "Shift+N", then to "N", which gives primary, shift and
        // the key "n".
        text.remove_prefix(plus + 1);
    }
    // Text ending in "+" leaves an empty key here and is refused.
    auto key = key_name(text);
    if (!key) return std::nullopt;
    accelerator.key = std::move(*key);
    return accelerator;
}

}  // namespace quorvel::platform
