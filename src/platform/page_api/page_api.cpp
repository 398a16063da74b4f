#include "platform/page_api/page_api.hpp"

namespace quorvel::platform {
namespace {

// Runs in the bridge's own world, top frame only. It answers the page's
// "quorvel:invoke" events: each carries JSON text (call id, command, args);
// the bridge posts {command, args, url} with its document's address at the
// moment of the call and hands the native reply {ok, value} back as a
// "quorvel:reply" event. Only text crosses between the worlds.
constexpr const char* kBridgeScript = R"js((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.quorvel;
  const doc = document;
  const reply = (id, answer) =>
    doc.dispatchEvent(new CustomEvent('quorvel:reply', { detail: JSON.stringify({ id, answer }) }));
  doc.addEventListener('quorvel:invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch (_) {
      return;
    }
    if (call === null || typeof call !== 'object') return;
    const message = JSON.stringify({ command: call.command, args: call.args ?? null, url: location.href });
    handler.postMessage(message).then(
      (text) => {
        // A call that the native side dropped unanswered comes back as
        // undefined: like any unanswered call it never settles.
        if (typeof text !== 'string') return;
        let answer;
        try {
          answer = JSON.parse(text);
        } catch (_) {
          answer = { ok: false, value: 'malformed reply' };
        }
        reply(call.id, answer);
      },
      (error) => reply(call.id, { ok: false, value: String(error?.message ?? error) }));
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

}  // namespace

std::vector<PageScript> page_api_scripts() {
    return {
        PageScript{"bridge", kBridgeScript, std::string(kPageApiWorld)},
        PageScript{"core", kCoreScript, ""},
    };
}

}  // namespace quorvel::platform
