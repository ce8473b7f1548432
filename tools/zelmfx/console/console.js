// The console's page: everything goes through zelmfx (never the tuning
// port), every request carries the page's token.
"use strict";

const token = document.querySelector('meta[name="zelm-token"]').content;
const params = new Map();   // id -> {id, name, unit, min, max, step}
const answers = [];         // newest last
let lastValues = {};

function hex(id) { return "0x" + Number(id).toString(16).padStart(4, "0"); }
function el(tag, attrs, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

async function api(path, body) {
  const init = { headers: { "X-Zelm-Token": token } };
  if (body !== undefined) {
    init.method = "POST";
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  const json = await res.json().catch(() => ({}));
  if (!res.ok) throw new Error(json.error || ("HTTP " + res.status));
  return json;
}

async function send(words) {
  try {
    await api("/api/command", { words: words.map(String) });
  } catch (err) {
    addAnswer({ command: words.join(" "), ok: false, text: "not sent: " + err.message,
                seq: 0, seconds: performance.now() / 1000 });
  }
}

// ---- Parameters ----
function paramRow(p) {
  const tr = el("tr", { id: "row-" + p.id });
  tr.appendChild(el("td", {}, hex(p.id)));
  tr.appendChild(el("td", {}, p.name || ""));
  tr.appendChild(el("td", {}, p.unit || ""));
  tr.appendChild(el("td", {}, p.min !== undefined ? p.min + " … " + p.max : ""));
  tr.appendChild(el("td", { id: "value-" + p.id, class: "value" }, "—"));
  const cell = el("td");
  if (p.min !== undefined) {
    const slider = el("input", { id: "slider-" + p.id, type: "range", min: p.min, max: p.max,
                                 step: p.step || (p.max - p.min) / 200 });
    slider.addEventListener("change", () => send(["set", p.id + "=" + slider.value]));
    cell.appendChild(slider);
  }
  const field = el("input", { id: "field-" + p.id, class: "narrow" });
  const button = el("button", { id: "set-" + p.id }, "Set");
  button.addEventListener("click", () => send(["set", p.id + "=" + field.value]));
  field.addEventListener("keydown", (e) => { if (e.key === "Enter") button.click(); });
  cell.appendChild(field);
  cell.appendChild(button);
  tr.appendChild(cell);
  return tr;
}

function ensureParam(id) {
  if (params.has(id)) return;
  const p = { id: id, name: "", unit: "" };
  params.set(id, p);
  document.querySelector("#params tbody").appendChild(paramRow(p));
}

function showValues(values) {
  for (const [key, v] of Object.entries(values)) {
    const id = Number(key);
    ensureParam(id);
    const cell = document.getElementById("value-" + id);
    const text = Number(v).toFixed(2);
    if (cell.textContent !== text) {
      cell.textContent = text;
      cell.classList.add("changed");
      setTimeout(() => cell.classList.remove("changed"), 600);
    }
    const slider = document.getElementById("slider-" + id);
    if (slider && document.activeElement !== slider) slider.value = v;
  }
  lastValues = values;
}

function showKnown(s) {
  document.getElementById("known-om").textContent = s.outputMode >= 0 ? s.outputMode : "—";
  document.getElementById("known-sm").textContent = s.soundMode !== -1 ? s.soundMode : "—";
  document.getElementById("known-tags").textContent =
    s.tags === null || s.tags === undefined ? "—" : "0x" + Number(s.tags).toString(16);
}

// ---- Answers: failures first, then the newest ----
function addAnswer(a) {
  answers.push(a);
  if (answers.length > 200) answers.shift();
  const list = document.getElementById("answers");
  list.textContent = "";
  const ordered = answers.slice().reverse().sort((x, y) => (x.ok === y.ok ? 0 : x.ok ? 1 : -1));
  for (const x of ordered) {
    const li = el("li", { class: x.ok ? "ok" : "fail" },
                  (x.ok ? "" : "FAILED ") + x.command + ": " + x.text);
    list.appendChild(li);
  }
}

// ---- Plot: magnitude over log frequency ----
function drawResponse(r) {
  const canvas = document.getElementById("plot");
  const ctx = canvas.getContext("2d");
  const W = canvas.width, H = canvas.height, L = 48, R = 12, T = 12, B = 28;
  ctx.clearRect(0, 0, W, H);
  document.getElementById("plot-label").textContent = r.label || "";
  if (!r.ok || !r.frequency || r.frequency.length === 0) {
    document.getElementById("plot-info").textContent =
      "No curve: " + (r.warning || r.error || "the run gave none");
    return;
  }
  let lo = Math.min(...r.dB), hi = Math.max(...r.dB);
  lo = Math.floor((lo - 3) / 6) * 6; hi = Math.ceil((hi + 3) / 6) * 6;
  const fx = (f) => L + (W - L - R) * Math.log10(f / 20) / Math.log10(1000);
  const fy = (d) => T + (H - T - B) * (hi - d) / (hi - lo);
  ctx.strokeStyle = "#e3e7ee"; ctx.fillStyle = "#5b6475"; ctx.font = "11px sans-serif";
  for (const [f, label] of [[20, "20 Hz"], [100, "100"], [1000, "1 k"], [10000, "10 k"], [20000, "20 kHz"]]) {
    ctx.beginPath(); ctx.moveTo(fx(f), T); ctx.lineTo(fx(f), H - B); ctx.stroke();
    ctx.fillText(label, Math.min(fx(f) - 10, W - 44), H - 10);
  }
  for (let d = lo; d <= hi; d += 6) {
    ctx.beginPath(); ctx.moveTo(L, fy(d)); ctx.lineTo(W - R, fy(d)); ctx.stroke();
    ctx.fillText(d + " dB", 4, fy(d) + 4);
  }
  ctx.strokeStyle = "#1f5fbf"; ctx.lineWidth = 2; ctx.beginPath();
  r.frequency.forEach((f, i) => {
    const x = fx(f), y = fy(r.dB[i]);
    if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
  });
  ctx.stroke(); ctx.lineWidth = 1;
  const sum = r.dB.reduce((a, b) => a + b, 0);
  canvas.dataset.run = r.run;
  canvas.dataset.signature = sum.toFixed(3);
  document.getElementById("plot-info").textContent =
    "run " + r.run + " in " + Math.round(r.ms) + " ms, from the values read back";
}

// ---- Live frames ----
function connectEvents() {
  const events = new EventSource("/api/events?token=" + encodeURIComponent(token));
  events.addEventListener("status", (e) => {
    const s = JSON.parse(e.data);
    const badge = document.getElementById("connection");
    badge.textContent = s.connected ? "connected" : s.status;
    badge.className = "status " + (s.connected ? "ok" : "lost");
  });
  events.addEventListener("values", (e) => {
    const s = JSON.parse(e.data);
    showValues(s.values);
    showKnown(s);
  });
  events.addEventListener("answer", (e) => addAnswer(JSON.parse(e.data)));
  events.addEventListener("response", (e) => drawResponse(JSON.parse(e.data)));
  events.onerror = () => {
    const badge = document.getElementById("connection");
    badge.textContent = "the console does not answer";
    badge.className = "status lost";
  };
}

function number(id) { return document.getElementById(id).value.trim(); }

async function start() {
  const s = await api("/api/state");
  document.getElementById("server").textContent = s.server;
  document.getElementById("poll-note").textContent = "(read every " + s.pollMs + " ms)";
  for (const p of s.params) {
    params.set(p.id, p);
    document.querySelector("#params tbody").appendChild(paramRow(p));
  }
  for (const id of s.watched) ensureParam(id);
  showValues(s.values);
  showKnown(s);
  for (const a of s.answers) addAnswer(a);
  const badge = document.getElementById("connection");
  badge.textContent = s.connected ? "connected" : s.status;
  badge.className = "status " + (s.connected ? "ok" : "lost");
  if (s.response) drawResponse(s.response);
  connectEvents();

  document.getElementById("send-om").addEventListener("click", () => send(["output-mode", number("om")]));
  document.getElementById("send-sm").addEventListener("click", () => send(["sound-mode", number("sm")]));
  document.getElementById("send-tag").addEventListener("click", () =>
    send(["tag", number("tag-om"), number("tag-sm"), number("tag-disable"), number("tag-enable")]));
  document.getElementById("send-log").addEventListener("click", () =>
    send(["log-level", number("log-tag"), number("log-level")]));
  document.getElementById("send-preset").addEventListener("click", () => send(["load-preset", number("preset-path")]));
  document.getElementById("add-watch").addEventListener("click", async () => {
    const id = Number(number("watch-id"));
    if (!Number.isInteger(id) || id < 0 || id > 0xffffffff) return;
    ensureParam(id);
    try { await api("/api/watch", { ids: [...params.keys()] }); } catch (err) {
      addAnswer({ command: "watch " + hex(id), ok: false, text: err.message, seq: 0, seconds: 0 });
    }
  });
  document.getElementById("save-user").addEventListener("click", () => {
    const blob = new Blob([JSON.stringify({ values: lastValues }, null, 2)], { type: "application/json" });
    const a = el("a", { href: URL.createObjectURL(blob), download: "user-values.json" });
    document.body.appendChild(a); a.click(); a.remove();
  });
}

start().catch((err) => {
  document.getElementById("connection").textContent = "cannot start: " + err.message;
});
