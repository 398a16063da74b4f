/*
 * Builds the HTML of the session page and of the frame embedded in it. Once loaded, the session
 * page reports what it can see to /__test/record, asks for a pending job file, then takes queued
 * work from /__test/next-command. The frame reports once whether the page API reaches it. The
 * paths are written into the scripts as text, so they must match those add_routes registers.
 */
#include "pages.hpp"

#include <nlohmann/json.hpp>

namespace stand_in {
namespace {

// The page hook records every call and lists it, so a person running the
// shell sees menus and job files arrive. Commands queued by tests are made
// through the shell's page API and their replies recorded; a command queued
// with a detail is sent as the bare invoke event instead, carrying whatever
// else that detail holds, the way a page trying to forge a call would. A
// queued script is run in the page as it stands, the way the engine's own
// pages act (navigate, set their title, download). Every key the page itself
// receives is recorded too.
constexpr const char* kSessionHead = R"html(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>Brevitrace engine</title>
<style>
body { font-family: sans-serif; margin: 2em; }
#received li { font-family: monospace; }
iframe { border: 1px solid #ccc; height: 3em; width: 30em; }
</style>
</head>
<body>
<h1>Stand-in drawing engine</h1>
<p>What reached this page:</p>
<ol id="received"></ol>
<iframe src="/__test/frame" title="page API seen from a frame"></iframe>
<script>
)html";

// The load handler awaits its first records and the take_pending_open call before pollCommands
// starts, so those events come before any from queued work. Each queued item is finished before
// the next is fetched, and the 100 ms sleep comes only after an empty queue or an error. call
// turns a rejection into an ok: false result and record swallows failed posts, so neither ends the
// loop. An undefined reply is recorded as null, because JSON.stringify would drop the key. In
// invokeBare, id, command and args are merged last, so a detail with its own id still goes out as
// "bare-1".
constexpr const char* kSessionScript = R"js(
(function () {
  "use strict";

  function record(event) {
    return fetch("/__test/record", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(event),
    }).catch(function () {});
  }

  function show(text) {
    var item = document.createElement("li");
    item.textContent = text;
    document.getElementById("received").appendChild(item);
  }

  var bareCalls = 0;

  // Dispatches the invoke event the page API itself sends, its detail
  // holding `detail`'s fields besides the call's own; resolves or rejects
  // with the reply. Its ids are text, so the page API's replies never match.
  function invokeBare(command, args, detail) {
    var id = "bare-" + ++bareCalls;
    return new Promise(function (resolve, reject) {
      document.addEventListener("quorvel:reply", function listen(event) {
        var settled = JSON.parse(event.detail);
        if (settled.id !== id) return;
        document.removeEventListener("quorvel:reply", listen);
        if (settled.answer.ok === true) resolve(settled.answer.value);
        else reject(settled.answer.value);
      });
      var sent = Object.assign({}, detail, { id: id, command: command, args: args === undefined ? null : args });
      document.dispatchEvent(new CustomEvent("quorvel:invoke", { detail: JSON.stringify(sent) }));
    });
  }

  // Makes a page command and records its reply; resolves to the reply.
  function call(command, args, detail) {
    var api = window.__QUORVEL__;
    var reply = detail !== undefined ? invokeBare(command, args, detail)
      : api && typeof api.invoke === "function"
      ? Promise.resolve().then(function () { return api.invoke(command, args); })
      : Promise.reject("no page API");
    return reply.then(
      function (value) {
        show(command + " -> " + JSON.stringify(value === undefined ? null : value));
        return record({ kind: "command-reply", command: command, ok: true, value: value === undefined ? null : value })
          .then(function () { return { ok: true, value: value }; });
      },
      function (error) {
        var text = typeof error === "string" ? error : String(error);
        show(command + " failed: " + text);
        return record({ kind: "command-reply", command: command, ok: false, value: text })
          .then(function () { return { ok: false, value: text }; });
      });
  }

  function answerQuit() {
    if (QUIT_MODE === "never-ack") return;
    call("quit_ack").then(function () {
      return call("quit_answer", { quit: QUIT_MODE !== "refuse" });
    });
  }

  window.__btMenu = function (command, arg) {
    show(arg === undefined ? command : command + " " + JSON.stringify(arg));
    record({ kind: "hook", command: command, arg: arg });
    if (command === "quit") answerQuit();
  };

  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  function runScript(source) {
    try {
      new Function(source)();
      return record({ kind: "script-ran" });
    } catch (e) {
      return record({ kind: "script-failed", error: String(e) });
    }
  }

  document.addEventListener("keydown", function (event) {
    record({ kind: "keydown", key: event.key, ctrl: event.ctrlKey, shift: event.shiftKey });
  });

  async function pollCommands() {
    for (;;) {
      try {
        var next = await (await fetch("/__test/next-command")).json();
        if (next && typeof next.script === "string") {
          await runScript(next.script);
          continue;
        }
        if (next) {
          await call(next.command, next.args, next.detail);
          continue;
        }
      } catch (e) {
        // The engine may be stopping; keep polling until the page goes.
      }
      await sleep(100);
    }
  }

  window.addEventListener("load", async function () {
    await record({ kind: "top-api", type: typeof window.__QUORVEL__ });
    // The native handler belongs to the bridge's world; this page must not see it.
    await record({ kind: "top-handler", type: typeof window.webkit?.messageHandlers?.quorvel });
    await record({ kind: "page-loaded" });
    // A job file that arrived before this page is collected like the real
    // engine's pages do.
    var pending = await call("take_pending_open");
    if (pending.ok && typeof pending.value === "string") window.__btMenu("openPath", pending.value);
    pollCommands();
  });
})();
)js";

// typeof yields "undefined" without throwing when the frame has no page API, so a frame-api event
// is sent either way. The session page records the same check as top-api, which lets the two be
// compared.
constexpr const char* kFramePage = R"html(<!doctype html>
<html>
<head><meta charset="utf-8"><title>frame</title></head>
<body>
<p id="seen"></p>
<script>
var seen = typeof window.__QUORVEL__;
document.getElementById("seen").textContent = "page API in this frame: " + seen;
fetch("/__test/record", {
  method: "POST",
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify({ kind: "frame-api", type: seen }),
});
</script>
</body>
</html>
)html";

// The word becomes QUIT_MODE, which answerQuit compares as text: never-ack sends nothing, refuse
// sends quit_ack and then quit_answer with quit false, and any other word agrees. The spellings
// here must match the script's.
const char* quit_mode_name(PageQuit page_quit) {
    switch (page_quit) {
        case PageQuit::NeverAck:
            return "never-ack";
        case PageQuit::Refuse:
            return "refuse";
        // Leaves the switch for the shared return, which also covers a value outside the named
        // enumerators.
        case PageQuit::Agree:
            break;
    }
    return "agree";
}

}  // namespace

std::string session_page(PageQuit page_quit) {
    // dump() adds the quotes, so Refuse gives the script line var QUIT_MODE = "refuse"; and the
    // script can read it as a string. The head ends with the script element open, so the pieces
    // only work in this order.
    return std::string(kSessionHead) + "var QUIT_MODE = " + nlohmann::json(quit_mode_name(page_quit)).dump() + ";\n" +
           kSessionScript + "</script>\n</body>\n</html>\n";
}

std::string frame_page() { return kFramePage; }

}  // namespace stand_in
