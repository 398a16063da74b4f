"use strict";

const VIEWS = ["checking", "unavailable"];

function byId(id) {
  return document.getElementById(id);
}

function invoke(command) {
  return window.__QUORVEL__.invoke(command);
}

function show(id) {
  for (const view of VIEWS) {
    byId(view).hidden = view !== id;
  }
}

async function openApp() {
  show("checking");
  byId("checking-text").textContent = "Starting the drawing engine";
  try {
    const address = await invoke("open_app");
    if (typeof address !== "string" || !address.startsWith("http://127.0.0.1:")) {
      throw new Error("unexpected engine address");
    }
    // replace(): the gate page leaves no history entry to come back to.
    window.location.replace(address);
  } catch (failure) {
    show("unavailable");
    byId("unavailable-msg").textContent = String(failure);
  }
}

async function checkForUpdate() {
  try {
    const version = await invoke("update_check");
    if (typeof version === "string" && version !== "") {
      byId("update-text").textContent = "Brevitrace " + version + " is available.";
      byId("update").hidden = false;
    }
  } catch (_) {
    // An update check that fails offers nothing; the page stays as it is.
  }
}

async function install() {
  const button = byId("update-install");
  const text = byId("update-text");
  button.disabled = true;
  text.textContent = "Downloading the update";
  try {
    await invoke("update_install");
  } catch (failure) {
    text.textContent = String(failure);
  }
}

byId("update-install").addEventListener("click", install);

show("checking");
openApp().then(checkForUpdate);
