#pragma once

// How the global page API reaches the native side: the page's
// `window.__QUORVEL__.invoke` hands each call to a bridge script in a script
// world of its own, which adds its document's address and posts it to the
// message handler registered in that world only. Page scripts therefore
// neither see the handler nor choose the address a call is judged by.
//
// The native side keeps nothing of the web engine's while a call waits: it
// copies the message out at once, and later answers by running a script in
// the bridge's world that names the call and the bridge's document.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context/context.hpp"

namespace quorvel::platform {

// The script-message handler that receives page calls; the bridge script
// calls it by this name.
inline constexpr std::string_view kPageApiHandler = "quorvel";
// The script world of the bridge and the handler.
inline constexpr std::string_view kPageApiWorld = "quorvel-bridge";

// The scripts of the global page API that the window shell supplies.
std::vector<PageScript> page_api_scripts();

// Where an answer goes: the bridge's call number in the document that the
// bridge named with a random identity of its own.
struct BridgeCallId {
    std::string document;
    std::uint64_t call = 0;
};

// One call as the bridge posts it, besides its id.
struct BridgeMessage {
    std::string command;
    // The arguments; null when the page passed none.
    nlohmann::json args;
    // The address of the document that made the call.
    std::string url;
};

// Reads the text the bridge posted. Without a usable call id the message
// cannot be answered and nothing comes back; with one but otherwise not a
// well-formed call, only the id comes back.
struct ParsedBridgeMessage {
    std::optional<BridgeCallId> id;
    std::optional<BridgeMessage> call;
};
ParsedBridgeMessage parse_bridge_message(std::string_view text);

// The script, run in the bridge's world, that settles call `id` with `ok`
// and `value`. Everything from outside is embedded as JSON string literals
// of ASCII alone.
std::string bridge_answer_script(const BridgeCallId& id, bool ok, const nlohmann::json& value);

}  // namespace quorvel::platform
