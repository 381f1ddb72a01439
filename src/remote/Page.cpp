// The page: one document with its style and script, nothing from outside. Written for a
// finger on a phone held upright as much as for a tablet.
#include "remote/PageServer.h"

namespace vantrel {

const char* const kRemotePage = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vantrel Cockpit</title>
<style>
:root { --bg:#1d2126; --card:#2a3037; --text:#e8ecef; --dim:#9aa5ae; --accent:#3d8bd9;
        --run:#3fae5a; --stop:#c94b4b; }
* { box-sizing:border-box; }
body { margin:0; font-family:system-ui, sans-serif; background:var(--bg); color:var(--text); }
header { padding:14px 16px; background:#14171b; font-size:1.2rem; font-weight:600;
         display:flex; justify-content:space-between; align-items:center; }
header small { color:var(--dim); font-weight:400; font-size:.85rem; }
main { padding:12px; display:grid; gap:12px;
       grid-template-columns:repeat(auto-fill, minmax(290px, 1fr)); }
.card { background:var(--card); border-radius:10px; padding:14px; }
.card h2 { margin:0 0 6px; font-size:1.1rem; display:flex; justify-content:space-between; }
.badge { font-size:.8rem; padding:3px 9px; border-radius:12px; background:#555; }
.badge.on { background:var(--run); } .badge.off { background:#555; }
.line { color:var(--dim); margin:4px 0; }
.line b { color:var(--text); font-weight:500; }
.row { display:flex; gap:8px; margin-top:10px; flex-wrap:wrap; }
button { font:inherit; color:var(--text); background:#3a424b; border:0; border-radius:8px;
         min-height:48px; padding:10px 14px; cursor:pointer; }
button:active { filter:brightness(1.3); }
button.start { background:var(--run); } button.stop { background:var(--stop); }
button.panel { background:#34495e; } button.panel.current { background:var(--accent); }
.panels { display:flex; flex-wrap:wrap; gap:8px; margin-top:10px; }
#pair { max-width:360px; margin:40px auto; }
#pair input { font-size:1.6rem; letter-spacing:.4em; width:100%; padding:10px; margin:10px 0;
              text-align:center; border-radius:8px; border:0; }
#pair button { width:100%; background:var(--accent); }
#msg { color:#f0b35a; min-height:1.4em; padding:0 16px; }
.all { grid-column:1 / -1; }
</style>
</head>
<body>
<header><span>Vantrel Cockpit</span><small id="conn"></small></header>
<div id="msg" role="status"></div>
<section id="pair" class="card" hidden>
  <h2>Pair this device</h2>
  <div class="line">Enter the PIN shown in the program's Remote Page dialog.</div>
  <form id="pairform">
    <input id="pin" inputmode="numeric" autocomplete="one-time-code" maxlength="6"
           pattern="[0-9]{6}" aria-label="PIN" required>
    <button id="pairbtn" type="submit">Pair</button>
  </form>
</section>
<main id="pcs" hidden></main>
<script>
"use strict";
let csrf = "", source = null;
const $ = (id) => document.getElementById(id);
function say(text) { $("msg").textContent = text || ""; }
function el(tag, attrs, text) {
  const e = document.createElement(tag);
  for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
async function api(path, body) {
  const opts = { credentials: "same-origin", headers: {} };
  if (body !== undefined) {
    opts.method = "POST";
    opts.headers["Content-Type"] = "application/json";
    if (csrf) opts.headers["X-CSRF-Token"] = csrf;
    opts.body = JSON.stringify(body);
  }
  const r = await fetch(path, opts);
  let data = {};
  try { data = await r.json(); } catch (e) {}
  return { status: r.status, data };
}
async function send(command, computer) {
  const body = { command };
  if (computer) body.computer = computer;
  const r = await api("/api/command", body);
  if (r.status === 401) return showPair();
  say(r.status === 200 ? "" : (r.data.error || "refused (" + r.status + ")"));
}
function card(pc, here) {
  const c = el("section", { class: "card", "data-computer": pc.computer });
  const h = el("h2");
  h.append(el("span", {}, pc.computer + (here ? " (this PC)" : "")));
  h.append(el("span", { class: "badge " + (pc.running ? "on" : "off") },
              pc.running ? "running" : "stopped"));
  c.append(h);
  const p = el("div", { class: "line" }); p.append("Panel: ");
  p.append(el("b", {}, pc.panel || "none")); c.append(p);
  const i = el("div", { class: "line" }); i.append("Instruments: ");
  i.append(el("b", { class: "instruments" },
              pc.instruments.running + " / " + pc.instruments.expected)); c.append(i);
  const row = el("div", { class: "row" });
  const start = el("button", { class: "start" }, "Start");
  start.onclick = () => send("PNL:Start", pc.computer);
  const stop = el("button", { class: "stop" }, "Stop");
  stop.onclick = () => send("PNL:Stop", pc.computer);
  row.append(start, stop); c.append(row);
  const list = el("div", { class: "panels" });
  for (const name of pc.panels || []) {
    const b = el("button", { class: "panel" + (name === pc.panel ? " current" : ""),
                             "data-panel": name }, name);
    b.onclick = () => send("PNL:" + name, pc.computer);
    list.append(b);
  }
  c.append(list);
  return c;
}
let shown = "";
function render(s) {
  csrf = s.csrf || csrf;
  $("pair").hidden = true;
  // Redrawn only when something changed, so a button never moves under a finger for
  // nothing.
  const text = JSON.stringify(s);
  if (text === shown && !$("pcs").hidden) return;
  shown = text;
  const main = $("pcs");
  main.hidden = false;
  main.replaceChildren(card(s, true), ...(s.peers || []).map((p) => card(p, false)));
  const all = el("section", { class: "card all" });
  all.append(el("h2", {}, "Whole cockpit"));
  const row = el("div", { class: "row" });
  const a = el("button", { class: "start" }, "Start all");
  a.onclick = () => send("PNL:Start");
  const b = el("button", { class: "stop" }, "Stop all");
  b.onclick = () => send("PNL:Stop");
  row.append(a, b); all.append(row); main.append(all);
}
function listen() {
  if (source) source.close();
  source = new EventSource("/api/events");
  source.onmessage = (e) => { $("conn").textContent = "live"; render(JSON.parse(e.data)); };
  source.onerror = async () => {
    $("conn").textContent = "reconnecting";
    const r = await api("/api/state");
    if (r.status === 401) { source.close(); source = null; showPair(); }
  };
}
function showPair() {
  if (source) { source.close(); source = null; }
  $("pcs").hidden = true;
  $("pair").hidden = false;
  $("conn").textContent = "";
}
$("pairform").onsubmit = async (e) => {
  e.preventDefault();
  const r = await api("/api/pair", { pin: $("pin").value.trim() });
  if (r.status === 200) { csrf = r.data.csrf; say(""); $("pin").value = ""; start(); }
  else if (r.status === 429) say("Too many wrong PINs: wait a minute.");
  else say("Wrong PIN.");
};
async function start() {
  const r = await api("/api/state");
  if (r.status !== 200) return showPair();
  render(r.data);
  listen();
}
start();
</script>
</body>
</html>
)PAGE";

}  // namespace vantrel
