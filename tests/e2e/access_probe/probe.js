"use strict";

// Packed in place of the gate page, so it is a local page in the window
// "main". It calls built-in commands as the gate page could, learns the
// engine's address from open_app and reports every answer to the engine by
// navigating there (the page's policy allows no request to the engine).

function invoke(command, args) {
  return window.__QUORVEL__.invoke(command, args);
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function pageLoaded() {
  if (document.readyState === "complete") return Promise.resolve();
  return new Promise((resolve) => window.addEventListener("load", resolve));
}

async function outcome(call) {
  try {
    return { ok: true, value: await call() };
  } catch (failure) {
    return { ok: false, value: String(failure) };
  }
}

async function probe() {
  const address = await invoke("open_app");
  const base = address.slice(0, address.indexOf("__quorvel/session"));
  await pageLoaded();
  // The window takes the page's title when the web view reports it.
  let title = await outcome(() => invoke("window:title"));
  for (let tries = 0; tries < 100 && title.value !== document.title; ++tries) {
    await sleep(100);
    title = await outcome(() => invoke("window:title"));
  }
  const report = {
    title,
    windows: await outcome(() => invoke("window:list")),
    size: await outcome(() => invoke("window:inner_size")),
    monitors: await outcome(() => invoke("window:available_monitors")),
    name: await outcome(() => invoke("app:name")),
    // A component's page API is there, but no rule lets a page use it.
    dialog: await outcome(() => window.__QUORVEL_DIALOG__.message({ message: "probe" })),
    other_case: await outcome(() => invoke("Window:title")),
  };
  window.location.replace(base + "access-probe-report?report=" + encodeURIComponent(JSON.stringify(report)));
}

probe().catch((failure) => {
  document.getElementById("state").textContent = "The probe failed: " + String(failure);
});
