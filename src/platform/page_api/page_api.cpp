#include "platform/page_api/page_api.hpp"

namespace quorvel::platform {
namespace {

using nlohmann::json;

// The bridge's function that takes answers, defined in its world alone.
constexpr std::string_view kAnswerFunction = "__quorvelAnswer";

// Runs in the bridge's own world, top frame only. It answers the page's
// "quorvel:invoke" events: each carries JSON text (call id, command, args);
// the bridge posts {command, args, url, call, document} with its document's
// address at the moment of the call, its own number for the call and the
// random identity of its document. The native side's answer comes back
// through the answer function, which hands {ok, value} to the page as a
// "quorvel:reply" event. Only text crosses between the worlds.
constexpr const char* kBridgeScriptHead = R"js((() => {
  'use strict';
  const handler = window.webkit.messageHandlers[)js";
constexpr const char* kBridgeScriptBody = R"js(];
  const doc = document;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const identity = Array.from(crypto.getRandomValues(new Uint32Array(4)),
    (word) => word.toString(16).padStart(8, '0')).join('');
  // The page's id of each call that waits, by the bridge's number for it.
  const waiting = new Map();
  let nextCall = 0;
  const reply = (id, answer) =>
    doc.dispatchEvent(new CustomEvent('quorvel:reply', { detail: stringify({ id, answer }) }));
  doc.addEventListener('quorvel:invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let call;
    try {
      call = parse(event.detail);
    } catch (_) {
      return;
    }
    if (call === null || typeof call !== 'object') return;
    const number = ++nextCall;
    waiting.set(number, call.id);
    try {
      handler.postMessage(stringify({
        command: call.command, args: call.args ?? null, url: location.href, call: number, document: identity,
      }));
    } catch (error) {
      waiting.delete(number);
      reply(call.id, { ok: false, value: String(error?.message ?? error) });
    }
  });
  // An answer for another document, or for a call already settled, is dropped.
  Object.defineProperty(window, )js";
constexpr const char* kBridgeScriptTail = R"js(, {
    value: (owner, number, text) => {
      if (owner !== identity || !waiting.has(number)) return;
      const id = waiting.get(number);
      waiting.delete(number);
      let answer;
      try {
        answer = parse(text);
      } catch (_) {
        answer = { ok: false, value: 'malformed reply' };
      }
      reply(id, answer);
    },
  });
})();
)js";

// Runs in the page's world, top frame only, before the page's own scripts:
// window.__QUORVEL__.invoke(command, args) returns a promise that resolves
// with the command's value or rejects with its error value.
constexpr const char* kCoreScript = R"js((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__QUORVEL__')) return;
  const doc = document;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const pending = new Map();
  let nextId = 0;
  doc.addEventListener('quorvel:reply', (event) => {
    if (typeof event.detail !== 'string') return;
    let settled;
    try {
      settled = parse(event.detail);
    } catch (_) {
      return;
    }
    const waiting = pending.get(settled?.id);
    if (!waiting || settled.answer === null || typeof settled.answer !== 'object') return;
    pending.delete(settled.id);
    if (settled.answer.ok === true) waiting.resolve(settled.answer.value);
    else waiting.reject(settled.answer.value);
  });
  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      const id = ++nextId;
      const detail = stringify({ id, command, args: args === undefined ? null : args });
      pending.set(id, { resolve, reject });
      doc.dispatchEvent(new CustomEvent('quorvel:invoke', { detail }));
    });
  Object.defineProperty(window, '__QUORVEL__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)js";

// A JSON string literal of ASCII alone: valid JavaScript wherever it is
// embedded, U+2028 and U+2029 and invalid UTF-8 included.
std::string string_literal(std::string_view text) {
    return json(std::string(text)).dump(-1, ' ', true, json::error_handler_t::replace);
}

std::string bridge_script() {
    return std::string(kBridgeScriptHead) + string_literal(kPageApiHandler) + kBridgeScriptBody +
           string_literal(kAnswerFunction) + kBridgeScriptTail;
}

std::optional<BridgeCallId> call_id(const json& message) {
    const auto document = message.find("document");
    const auto call = message.find("call");
    if (document == message.end() || !document->is_string() || call == message.end() || !call->is_number_unsigned()) {
        return std::nullopt;
    }
    return BridgeCallId{document->get<std::string>(), call->get<std::uint64_t>()};
}

}  // namespace

std::vector<PageScript> page_api_scripts() {
    return {
        PageScript{"bridge", bridge_script(), std::string(kPageApiWorld)},
        PageScript{"core", kCoreScript, ""},
    };
}

ParsedBridgeMessage parse_bridge_message(std::string_view text) {
    json message = json::parse(text, nullptr, false);
    if (!message.is_object()) return {};
    ParsedBridgeMessage parsed{call_id(message), std::nullopt};
    if (!parsed.id) return parsed;
    const auto command = message.find("command");
    const auto url = message.find("url");
    if (command == message.end() || !command->is_string() || url == message.end() || !url->is_string()) {
        return parsed;
    }
    const auto args = message.find("args");
    parsed.call = BridgeMessage{command->get<std::string>(), args == message.end() ? json() : std::move(*args),
                                url->get<std::string>()};
    return parsed;
}

std::string bridge_answer_script(const BridgeCallId& id, bool ok, const json& value) {
    const std::string answer = json{{"ok", ok}, {"value", value}}.dump(-1, ' ', false, json::error_handler_t::replace);
    return "window[" + string_literal(kAnswerFunction) + "]?.(" + string_literal(id.document) + ", " +
           std::to_string(id.call) + ", " + string_literal(answer) + ");";
}

}  // namespace quorvel::platform
