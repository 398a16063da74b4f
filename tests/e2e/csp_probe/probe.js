"use strict";

// Packed beside index.html, so the page's policy admits it. It learns the
// engine's address from open_app, tries what the policy must refuse and
// reports each outcome to the engine by navigating there (the policy allows
// no request to the engine from this page).

// Watched from the start, before the body's inline handler is refused.
const refusals = [];
document.addEventListener("securitypolicyviolation", (event) => refusals.push(event.blockedURI));

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function pageLoaded() {
  if (document.readyState === "complete") return Promise.resolve();
  return new Promise((resolve) => window.addEventListener("load", resolve));
}

function settled(script) {
  return new Promise((resolve) => {
    script.addEventListener("load", resolve);
    script.addEventListener("error", resolve);
  });
}

// "ran", "refused" when the policy reported refusing it, else "not-run".
async function outcome(ran, blocked) {
  if (ran()) return "ran";
  // The report of a refusal may come a moment after the script gave up.
  for (let tries = 0; tries < 20 && !refusals.includes(blocked); ++tries) await sleep(100);
  return refusals.includes(blocked) ? "refused" : "not-run";
}

async function probe() {
  const address = await window.__QUORVEL__.invoke("open_app");
  const base = address.slice(0, address.indexOf("__quorvel/session"));
  await pageLoaded();
  const inline = await outcome(() => window.cspInlineRan === true, "inline");

  const script = document.createElement("script");
  script.src = base + "__test/csp-remote.js";
  const done = settled(script);
  document.head.append(script);
  await done;
  const remote = await outcome(() => window.cspRemoteRan === true, script.src);

  window.location.replace(base + "__test/csp-report?inline=" + inline + "&remote=" + remote);
}

probe().catch((failure) => {
  document.getElementById("state").textContent = "The probe failed: " + String(failure);
});
