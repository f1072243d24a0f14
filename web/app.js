// The page: a river's inputs as editable tables, its profiles as a graph and
// a table, recomputed on every accepted edit and every move of a slider.
import { makeQuelma3, COLUMNS, FIT_PROFILES } from "./quelma3.js";
import { EXAMPLES } from "./examples.js";

const $ = (id) => document.getElementById(id);
// The module comes with the page (quelma3-wasm.js): the glue fetches nothing.
const wasmBinary = Uint8Array.from(atob(globalThis.QUELMA3_WASM_BASE64), (c) => c.charCodeAt(0));
const engine = await globalThis.createQuelma3Engine({ wasmBinary });
const q = makeQuelma3(engine);
window.quelma3 = q;

// ---------------------------------------------------------------------------
// The document: the inputs, the name of their file, the undo history.
const doc = {
  inputs: q.defaults(),
  name: "new.qm3",
  multipliers: {},
  undo: [],
  redo: [],
  profiles: null,
  baseline: null,
  // Sensitivity sets: the groups ticked, the percentage, and the sets run.
  setGroups: new Set(),
  setPercent: 20,
  sets: null,
  fit: null,
};
const timing = { samples: [], last: null };
window.quelma3Page = { doc, timing };

function status(text, kind = "") {
  const s = $("status");
  s.textContent = text;
  s.className = kind;
}

function snapshot() {
  return q.write(doc.inputs);
}
function remember() {
  doc.undo.push(snapshot());
  if (doc.undo.length > 500) doc.undo.shift();
  doc.redo.length = 0;
}
function restore(text) {
  const inputs = q.read(text);
  doc.inputs.close();
  doc.inputs = inputs;
  render();
}
function undo() {
  if (!doc.undo.length) return;
  doc.redo.push(snapshot());
  restore(doc.undo.pop());
  status("Undone");
}
function redo() {
  if (!doc.redo.length) return;
  doc.undo.push(snapshot());
  restore(doc.redo.pop());
  status("Redone");
}

function open(bytesOrText, name) {
  let inputs;
  try {
    inputs = q.read(bytesOrText);
  } catch (e) {
    // A damaged file changes nothing: the river on the page stays.
    status(`${name}: ${e.message}`, "error");
    return false;
  }
  doc.inputs.close();
  doc.inputs = inputs;
  doc.name = name;
  doc.multipliers = {};
  doc.setGroups.clear();
  doc.bands = null;
  doc.undo.length = 0;
  doc.redo.length = 0;
  render();
  status(inputs.notice ? `${name}: ${inputs.notice}` : `Opened ${name}`);
  return true;
}

// ---------------------------------------------------------------------------
// The input tables, as the input screens lay them out for each complexity.
const cx = () => doc.inputs.get("ModelComplexity");
const count = (name) => Math.max(0, Math.min(40, doc.inputs.get(name)));

const RUN_ROWS = [
  ["Name of receiving stream", "ReceivingStreamName"],
  ["Model Complexity (1,2,3)", "ModelComplexity"],
  ["Number of discharges (max = 40)", "DischargeCount"],
  ["Number of reaches (max = 40)", "ReachCount"],
  ["Name of pollutant", "PollutantName"],
  ["Pollutant concentration units", "ConcentrationUnits"],
  ["Run title for screen display", "RunTitle"],
  ["Type of Printer (FX,LQ,LJ)", "PrinterType"],
  ["Printer Graph Quality (Low,Med,High)", "GraphQuality"],
];

function toxicantLabel() {
  return `Total ${doc.inputs.get("PollutantName")} (${doc.inputs.get("ConcentrationUnits")})`;
}

function upstreamRows() {
  const c = cx();
  const rows = [["Flow (cfs)", "Flow", 0, 0, 1], [toxicantLabel(), "TotalConcentration", 1, 0, 2]];
  if (c >= 2) rows.push(["Suspended Solids Conc. (mg/L)", "SolidsConcentration", 1, 0, 3]);
  if (c === 3) rows.push(["Bed Solids Concentration (mg/L)", "SolidsConcentration", 2, 0, 4]);
  rows.push(["River mile of upstream boundary", "UpstreamRiverMile", 0, 0, 5]);
  return rows;
}

function depositionUnits() {
  const f = doc.inputs.get("UnitsFactor");
  return f > 2e9 ? "ng" : f > 2e6 ? "ug" : f > 2000 ? "mg" : "g";
}

function reachColumns() {
  const c = cx();
  if (c === 1) {
    return [["Length (mile)", "ReachLength", 0], ["Velocity (fps)", "Velocity", 0],
      ["Total Loss rate (1/day)", "DissolvedDecayRate", 1]];
  }
  if (c === 2) {
    return [["Length (mile)", "ReachLength", 0], ["Velocity (fps)", "Velocity", 0],
      ["Dissolved Decay rate (1/day)", "DissolvedDecayRate", 1],
      ["Sus. Solids Settling Rate (1/day)", "SettlingVelocity", 0],
      ["Partition Coefficient (L/mg)", "PartitionCoefficient", 1]];
  }
  return [["Length (mile)", "ReachLength", 0], ["Average Depth (feet)", "Depth", 1],
    ["Velocity (fps)", "Velocity", 0],
    ["Water Col. Particulate Decay rate (1/day)", "ParticulateDecayRate", 1],
    ["Water Col. Dissolved Decay rate (1/day)", "DissolvedDecayRate", 1],
    ["Volatilization (1/day)", "VolatilizationRate", 0],
    ["Bed Particulate Decay Rate (1/day)", "ParticulateDecayRate", 2],
    ["Bed Dissolved Decay Rate (1/day)", "DissolvedDecayRate", 2],
    ["Sus. Solids Settling Velocity (m/day)", "SettlingVelocity", 0],
    ["Bed Solids Resuspension Velocity (m/day)", "ResuspensionVelocity", 0],
    ["Water Col. Partition Coefficient (L/mg)", "PartitionCoefficient", 1],
    ["Bed Partition Coefficient (L/mg)", "PartitionCoefficient", 2],
    ["Active Bed Depth (feet)", "Depth", 2],
    ["Diffusive Exchange Coefficient (m/day)", "DiffusiveExchange", 0],
    [`Atmospheric Deposition (${depositionUnits()}/mile/day)`, "AtmosphericDeposition", 0]];
}

function observedColumns() {
  const c = cx();
  if (c === 1) return [["River Mile", 0], ["Total Water", 1]];
  if (c === 2) return [["River Mile", 0], ["Diss. Water", 3], ["Total Water", 1], ["Suspended Solids (mg/L)", 7]];
  return [["River Mile", 0], ["Diss. Water", 3], ["Diss. Bed", 4], ["Total Water", 1], ["Total Bed", 2],
    ["Suspended Solids (mg/L)", 7]];
}

// A cell: which input it shows, at which layer and index.
function cellOf(name, layer, index) {
  return { name, layer, index };
}

// The table of a screen: headings, then rows of [label, cells...].
function screenTable(screen) {
  if (screen === "run") {
    return { headings: ["Requested Information", "Value"],
      rows: RUN_ROWS.map(([label, name]) => [label, cellOf(name, 0, 0)]) };
  }
  if (screen === "upstream") {
    return { headings: ["Calibration", "Parameters", "Comments"],
      rows: upstreamRows().map(([label, name, layer, index, slot]) =>
        [label, cellOf(name, layer, index), cellOf("UpstreamComments", 0, slot)]) };
  }
  if (screen === "discharges") {
    const c = cx();
    const headings = ["Discharge", "Flow (MGD)", toxicantLabel()];
    if (c >= 2) headings.push("Suspended Solids Conc. (mg/L)");
    headings.push("Beginning of Reach Number", "Name of Discharger");
    const rows = [];
    for (let d = 1; d <= count("DischargeCount"); d++) {
      const r = doc.inputs.get("DischargeReach", 0, d);
      const at = r >= 1 && r <= 40 ? r : null;
      const row = [String(d), at && cellOf("Flow", 0, at), at && cellOf("EffluentConcentration", 1, at)];
      if (c >= 2) row.push(at && cellOf("SolidsConcentration", 1, at));
      row.push(cellOf("DischargeReach", 0, d), at && cellOf("DischargerName", 0, at));
      rows.push(row);
    }
    return { headings, rows };
  }
  if (screen === "reaches") {
    const columns = reachColumns();
    const rows = [];
    for (let r = 1; r <= count("ReachCount"); r++) {
      rows.push([`Reach ${r}`, ...columns.map(([, name, layer]) => cellOf(name, layer, r))]);
    }
    return { headings: ["", ...columns.map(([label]) => label)], rows, copyToAll: true };
  }
  const columns = observedColumns();
  const rows = [];
  for (let row = 1; row <= 50; row++) {
    rows.push([String(row), ...columns.map(([, column]) => cellOf("ObservedData", column, row))]);
  }
  return { headings: ["", ...columns.map(([label]) => label)], rows };
}

let screen = "run";

function valueText(cell) {
  const v = doc.inputs.get(cell.name, cell.layer, cell.index);
  return typeof v === "number" ? String(v) : v;
}

function renderGrid() {
  const { headings, rows, copyToAll } = screenTable(screen);
  const table = document.createElement("table");
  const head = table.createTHead().insertRow();
  headings.forEach((h, i) => {
    const th = document.createElement("th");
    th.textContent = h;
    if (copyToAll && i > 0) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "copy-all";
      b.textContent = "copy to all";
      b.title = "Copy the value of the reach with the cursor (or reach 1) to every reach";
      b.dataset.column = String(i);
      th.append(document.createElement("br"), b);
    }
    head.append(th);
  });
  const body = table.createTBody();
  rows.forEach((row, r) => {
    const tr = body.insertRow();
    row.forEach((cell, c) => {
      const td = tr.insertCell();
      if (c === 0) {
        td.textContent = cell;
        td.className = "label";
        return;
      }
      if (!cell) {
        td.className = "none";
        return;
      }
      const input = document.createElement("input");
      input.value = valueText(cell);
      input.dataset.row = String(r);
      input.dataset.col = String(c);
      input.dataset.name = cell.name;
      input.dataset.layer = String(cell.layer);
      input.dataset.index = String(cell.index);
      input.setAttribute("aria-label", `${headings[c] || cell.name} ${row[0]}`);
      input.spellcheck = false;
      const d = q.describe(cell.name);
      if (d.type !== 3) input.inputMode = "decimal";
      td.append(input);
    });
  });
  $("grid").replaceChildren(table);
  document.querySelectorAll(".tabs button").forEach((b) =>
    b.setAttribute("aria-selected", String(b.dataset.screen === screen)));
}

// A cell's text as the number cells take it: one complete decimal number.
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const INTEGER = /^[+-]?\d+$/;

function parseCell(input, text) {
  const d = q.describe(input.dataset.name);
  if (d.type === 3) return { ok: true, value: text.replace(/^ +/, "") };
  const t = text.replace(/^ +/, "");
  if (!(d.type === 2 ? INTEGER : NUMBER).test(t)) {
    return { ok: false, why: `"${text}" is not ${d.type === 2 ? "a whole number" : "a number"}` };
  }
  return { ok: true, value: Number(t) };
}

// Stores one cell. The screens' own rules that go with a value: a new
// complexity converts the settling values, the upstream bed solids go to
// every reach.
function store(input, value) {
  const name = input.dataset.name, layer = Number(input.dataset.layer), index = Number(input.dataset.index);
  const inputs = doc.inputs;
  if (name === "ModelComplexity") {
    const old = inputs.get("ModelComplexity");
    inputs.set(name, layer, index, value);
    const now = inputs.get("ModelComplexity");
    if ((old === 3) !== (now === 3)) {
      for (let r = 0; r <= count("ReachCount"); r++) {
        const depth = inputs.get("Depth", 1, r);
        if (depth === 0) continue;
        const s = inputs.get("SettlingVelocity", 0, r);
        inputs.set("SettlingVelocity", 0, r, now === 3 ? s * depth * 0.3048 : s / (0.3048 * depth));
      }
    }
    doc.multipliers = {};
    return;
  }
  inputs.set(name, layer, index, value);
  if (name === "SolidsConcentration" && layer === 2 && index === 0 && cx() === 3) {
    for (let r = 1; r <= 40; r++) inputs.set(name, 2, r, value);
  }
}

function showChecks() {
  const list = $("messages");
  let messages = [];
  try {
    messages = doc.inputs.check();
  } catch (e) {
    messages = [e.message];
  }
  list.replaceChildren(...messages.map((m) => {
    const li = document.createElement("li");
    li.textContent = m;
    return li;
  }));
  return messages;
}

// Takes the text of a cell. Returns false (and says why) when refused; the
// stored value is then unchanged.
function accept(input, text, { rememberIt = true, live = false } = {}) {
  const parsed = parseCell(input, text);
  if (!parsed.ok) {
    if (!live) status(parsed.why, "error");
    input.classList.add("refused");
    return false;
  }
  const before = snapshot();
  try {
    store(input, parsed.value);
  } catch (e) {
    // A refused value changes nothing; what a rule stored with it goes too.
    if (snapshot() !== before) {
      doc.inputs.close();
      doc.inputs = q.read(before);
    }
    if (!live) status(e.message, "error");
    input.classList.add("refused");
    return false;
  }
  input.classList.remove("refused");
  if (rememberIt && snapshot() !== before) {
    doc.undo.push(before);
    doc.redo.length = 0;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Runs and drawing.
let profileKey = "TotalWater";

function compute() {
  doc.profiles = null;
  doc.fit = null;
  try {
    const r = q.run(doc.inputs, { fit: true, multipliers: doc.multipliers });
    doc.profiles = r;
    doc.fit = r.fit;
    const moved = Object.values(doc.multipliers).some((m) => m !== 1);
    doc.baseline = moved ? q.run(doc.inputs) : null;
  } catch (e) {
    doc.baseline = null;
    status(e.message, "error");
  }
  doc.sets = null;
  if (doc.setGroups.size && doc.profiles) {
    const percent = Array(14).fill(0);
    for (const g of doc.setGroups) percent[g - 1] = doc.setPercent;
    try {
      doc.sets = q.sensitivity(doc.inputs, percent);
    } catch (e) {
      status(e.message, "error");
    }
  }
}

function niceTicks(lo, hi, n = 6) {
  if (!(hi > lo)) { hi = lo + 1; }
  const step0 = (hi - lo) / n;
  const p = 10 ** Math.floor(Math.log10(step0));
  const step = [1, 2, 2.5, 5, 10].map((k) => k * p).find((s) => s >= step0) ?? 10 * p;
  const ticks = [];
  for (let t = Math.ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) ticks.push(+t.toPrecision(12));
  return ticks;
}

function observedPoints(key) {
  const column = FIT_PROFILES.indexOf(key) + 1;
  if (column < 1) return [];
  const points = [];
  for (let row = 1; row <= 50; row++) {
    const mile = doc.inputs.get("ObservedData", 0, row);
    const v = doc.inputs.get("ObservedData", column, row);
    if (mile > 0 && Number.isFinite(v) && v !== 0) points.push([mile, v]);
  }
  return points;
}

const graph = { x0: 0, x1: 1, y0: 0, y1: 1, left: 70, right: 20, top: 30, bottom: 50 };

function draw() {
  const canvas = $("graph");
  const dpr = window.devicePixelRatio || 1;
  const w = canvas.clientWidth || 760, h = canvas.clientHeight || 420;
  if (canvas.width !== Math.round(w * dpr)) { canvas.width = Math.round(w * dpr); canvas.height = Math.round(h * dpr); }
  const g = canvas.getContext("2d");
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  g.fillStyle = "#fff";
  g.fillRect(0, 0, w, h);
  const p = doc.profiles;
  g.fillStyle = "#222";
  g.font = "14px sans-serif";
  if (!p) {
    g.fillText("No profiles: the inputs do not pass the checks (see the messages).", 20, 40);
    return;
  }
  const miles = p.RiverMile, values = p[profileKey];
  const obs = observedPoints(profileKey);
  const base = doc.baseline?.[profileKey];
  let lo = Infinity, hi = -Infinity;
  for (const v of values) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  if (base) for (const v of base) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  for (const v of doc.bands?.[`${profileKey}_p95`] ?? []) hi = Math.max(hi, v);
  for (const [, v] of obs) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  lo = Math.min(lo, 0);
  if (hi === lo) hi = lo + 1;
  const xs = [miles[0], miles[miles.length - 1]];
  const xmax = Math.max(...xs), xmin = Math.min(...xs);
  const yt = niceTicks(lo, hi), xt = niceTicks(xmin, xmax, 8);
  Object.assign(graph, { x0: xmax, x1: xmin, y0: Math.min(lo, yt[0]), y1: Math.max(hi, yt[yt.length - 1]), w, h });
  const X = (m) => graph.left + (graph.x0 - m) / (graph.x0 - graph.x1 || 1) * (w - graph.left - graph.right);
  const Y = (v) => h - graph.bottom - (v - graph.y0) / (graph.y1 - graph.y0) * (h - graph.top - graph.bottom);
  graph.X = X; graph.Y = Y;
  g.strokeStyle = "#ddd";
  g.lineWidth = 1;
  g.fillStyle = "#444";
  g.font = "12px sans-serif";
  g.textAlign = "right";
  for (const t of yt) {
    g.beginPath(); g.moveTo(graph.left, Y(t)); g.lineTo(w - graph.right, Y(t)); g.stroke();
    g.fillText(String(t), graph.left - 6, Y(t) + 4);
  }
  g.textAlign = "center";
  for (const t of xt) {
    g.beginPath(); g.moveTo(X(t), graph.top); g.lineTo(X(t), h - graph.bottom); g.stroke();
    g.fillText(String(t), X(t), h - graph.bottom + 16);
  }
  g.fillText("River mile", (graph.left + w - graph.right) / 2, h - 12);
  g.textAlign = "left";
  g.font = "bold 14px sans-serif";
  g.fillText(`${profileKey} — ${doc.inputs.get("RunTitle")}`, graph.left, 18);
  const line = (v, color, dash) => {
    g.strokeStyle = color; g.lineWidth = 2; g.setLineDash(dash);
    g.beginPath();
    for (let i = 0; i < v.length; i++) {
      const x = X(miles[i]), y = Y(v[i]);
      if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
    }
    g.stroke();
    g.setLineDash([]);
  };
  const lowBand = doc.bands?.[`${profileKey}_p5`], highBand = doc.bands?.[`${profileKey}_p95`];
  if (lowBand && highBand && lowBand.length === miles.length) {
    g.fillStyle = "rgba(21, 101, 192, 0.15)";
    g.beginPath();
    for (let i = 0; i < miles.length; i++) { if (i) g.lineTo(X(miles[i]), Y(highBand[i])); else g.moveTo(X(miles[i]), Y(highBand[i])); }
    for (let i = miles.length - 1; i >= 0; i--) g.lineTo(X(miles[i]), Y(lowBand[i]));
    g.closePath();
    g.fill();
  }
  if (base) line(base, "#999", [6, 4]);
  const setColors = ["#2e7d32", "#ef6c00", "#6a1b9a", "#00838f", "#ad1457"];
  (doc.sets ?? []).slice(1).forEach((set, i) => {
    g.lineWidth = 1;
    line(set.profiles[profileKey], setColors[Math.floor(i / 2) % setColors.length], i % 2 ? [2, 3] : []);
  });
  if (doc.sets) {
    g.font = "11px sans-serif";
    doc.sets.slice(1).forEach((set, i) => {
      g.fillStyle = setColors[Math.floor(i / 2) % setColors.length];
      g.fillText(set.caption, w - graph.right - 260, graph.top + 14 + 13 * i);
    });
  }
  line(values, "#1565c0", []);
  if (profileKey === "TotalWater") {
    // The standards over their stretches.
    g.strokeStyle = "#b71c1c"; g.lineWidth = 1; g.setLineDash([8, 3]);
    for (const st of standards()) {
      if (!(st.value > 0)) continue;
      const whole = st.from === 0 && st.to === 0;
      const a = whole ? xmax : Math.max(st.from, st.to), b = whole ? xmin : Math.min(st.from, st.to);
      g.beginPath(); g.moveTo(X(Math.min(a, xmax)), Y(st.value)); g.lineTo(X(Math.max(b, xmin)), Y(st.value)); g.stroke();
    }
    g.setLineDash([]);
  }
  g.fillStyle = "#c62828";
  for (const [m, v] of obs) {
    g.beginPath(); g.arc(X(m), Y(v), 4, 0, 2 * Math.PI); g.fill();
  }
}

// The graph as SVG, drawn from the same scales as the canvas.
function graphSvg() {
  const p = doc.profiles;
  if (!p || !graph.X) return null;
  const { X, Y, w, h } = graph;
  const esc = (t) => String(t).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  const path = (v) => Array.from(v, (y, i) => `${i ? "L" : "M"}${X(p.RiverMile[i]).toFixed(2)},${Y(y).toFixed(2)}`).join("");
  const parts = [`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}" font-family="sans-serif">`,
    `<rect width="${w}" height="${h}" fill="#fff"/>`];
  for (const t of niceTicks(graph.y0, graph.y1)) {
    if (t < graph.y0 || t > graph.y1) continue;
    parts.push(`<line x1="${graph.left}" x2="${w - graph.right}" y1="${Y(t)}" y2="${Y(t)}" stroke="#ddd"/>`,
      `<text x="${graph.left - 6}" y="${Y(t) + 4}" font-size="12" text-anchor="end" fill="#444">${t}</text>`);
  }
  for (const t of niceTicks(graph.x1, graph.x0, 8)) {
    parts.push(`<line x1="${X(t)}" x2="${X(t)}" y1="${graph.top}" y2="${h - graph.bottom}" stroke="#ddd"/>`,
      `<text x="${X(t)}" y="${h - graph.bottom + 16}" font-size="12" text-anchor="middle" fill="#444">${t}</text>`);
  }
  parts.push(`<text x="${(graph.left + w - graph.right) / 2}" y="${h - 12}" font-size="12" text-anchor="middle">River mile</text>`,
    `<text x="${graph.left}" y="18" font-size="14" font-weight="bold">${esc(`${profileKey} — ${doc.inputs.get("RunTitle")}`)}</text>`);
  const base = doc.baseline?.[profileKey];
  if (base) parts.push(`<path d="${path(base)}" fill="none" stroke="#999" stroke-width="2" stroke-dasharray="6 4"/>`);
  parts.push(`<path d="${path(p[profileKey])}" fill="none" stroke="#1565c0" stroke-width="2"/>`);
  for (const [m, v] of observedPoints(profileKey)) {
    parts.push(`<circle cx="${X(m).toFixed(2)}" cy="${Y(v).toFixed(2)}" r="4" fill="#c62828"/>`);
  }
  parts.push("</svg>");
  return parts.join("\n");
}
window.quelma3Page.graphSvg = graphSvg;

const fmt = (v) => (v === null || v === undefined || Number.isNaN(v) ? "-" : Number(v).toPrecision(3));

function renderFit() {
  const t = $("fit");
  t.replaceChildren();
  const head = t.createTHead().insertRow();
  for (const h of ["Profile", "n", "Bias", "RMSE", "NSE", "R²"]) {
    const th = document.createElement("th"); th.textContent = h; head.append(th);
  }
  const body = t.createTBody();
  for (const f of doc.fit ?? []) {
    if (!f.available) continue;
    const tr = body.insertRow();
    for (const v of [f.profile, f.n, fmt(f.bias), fmt(f.rmse), fmt(f.nse), fmt(f.r2)]) tr.insertCell().textContent = v;
  }
  if (!body.rows.length) {
    const td = body.insertRow().insertCell();
    td.colSpan = 6;
    td.textContent = "No observed data on the river to compare with.";
  }
}

function renderSliders() {
  const box = $("sliders");
  const groups = q.groups(cx());
  box.replaceChildren(...groups.map(({ group, label }) => {
    const row = document.createElement("label");
    row.className = "slider";
    const name = document.createElement("span");
    name.textContent = label;
    const range = document.createElement("input");
    range.type = "range";
    range.min = "-1"; range.max = "1"; range.step = "0.001";
    range.value = String(Math.log10(doc.multipliers[group] ?? 1));
    range.dataset.group = String(group);
    range.setAttribute("aria-label", `Multiplier of ${label}`);
    const shown = document.createElement("output");
    shown.textContent = `×${(doc.multipliers[group] ?? 1).toPrecision(3)}`;
    const inSets = document.createElement("input");
    inSets.type = "checkbox";
    inSets.className = "in-sets";
    inSets.dataset.setGroup = String(group);
    inSets.checked = doc.setGroups.has(group);
    inSets.title = "Raise and lower this group by the percentage in the sensitivity sets";
    row.append(name, range, shown, inSets);
    return row;
  }));
  const sets = document.createElement("label");
  sets.className = "set-percent";
  sets.append("Sensitivity sets of the ticked groups (at most five): ±");
  const percent = document.createElement("input");
  percent.id = "set-percent";
  percent.type = "number";
  percent.min = "0"; percent.max = "99"; percent.step = "1";
  percent.value = String(doc.setPercent);
  sets.append(percent, " %");
  box.append(sets);
  const reset = document.createElement("button");
  reset.type = "button";
  reset.id = "reset-multipliers";
  reset.textContent = "All multipliers to 1";
  box.append(reset);
}

let tableTimer = 0;
function renderProfileTable() {
  clearTimeout(tableTimer);
  // After the picture: the table is long and need not be in the same frame.
  tableTimer = setTimeout(() => {
    const t = $("profiles");
    const p = doc.profiles;
    if (!p) { t.replaceChildren(); return; }
    const rows = [`<thead><tr>${COLUMNS.map((c) => `<th>${c}</th>`).join("")}</tr></thead><tbody>`];
    for (let i = 0; i < p.RiverMile.length; i++) {
      rows.push(`<tr>${COLUMNS.map((c) => `<td>${p[c][i].toPrecision(6)}</td>`).join("")}</tr>`);
    }
    t.innerHTML = rows.join("") + "</tbody>";
  }, 30);
}

function refresh() {
  compute();
  draw();
  renderFit();
  renderProfileTable();
  showChecks();
  $("title").textContent = `${doc.name} — ${doc.inputs.get("RunTitle")}`;
}

function render() {
  renderGrid();
  renderSliders();
  refresh();
}

// ---------------------------------------------------------------------------
// Events.
function measure(t0) {
  const t1 = performance.now();
  requestAnimationFrame(() => {
    const t2 = performance.now();
    timing.last = { computeAndDraw: t1 - t0, toFrame: t2 - t0 };
    timing.samples.push(timing.last);
    if (timing.samples.length > 1000) timing.samples.shift();
  });
}

const grid = $("grid");
grid.addEventListener("focusin", (e) => {
  if (e.target instanceof HTMLInputElement) e.target.dataset.before = e.target.value;
});
grid.addEventListener("input", (e) => {
  const input = e.target;
  if (!(input instanceof HTMLInputElement)) return;
  // Live: a number typed is taken at once (the undo step is taken when the
  // cell is left); text cells and the counts wait for Enter.
  const name = input.dataset.name;
  if (q.describe(name).type === 3 || ["ReachCount", "DischargeCount", "ModelComplexity", "DischargeReach"].includes(name)) return;
  const t0 = e.timeStamp || performance.now();
  if (accept(input, input.value, { rememberIt: false, live: true })) {
    refresh();
    measure(t0);
  }
});

function commit(input) {
  if (input.value === input.dataset.before) return true;
  // The undo step goes back to the text the cell had when it was entered.
  const live = snapshot();
  const ok = accept(input, input.value, { rememberIt: false });
  if (!ok) return false;
  const name = input.dataset.name;
  if (input.dataset.beforeSnapshot) {
    doc.undo.push(input.dataset.beforeSnapshot);
  } else {
    doc.undo.push(live);
  }
  doc.redo.length = 0;
  input.dataset.before = input.value;
  delete input.dataset.beforeSnapshot;
  if (["ReachCount", "DischargeCount", "ModelComplexity", "DischargeReach", "PollutantName",
    "ConcentrationUnits", "UnitsFactor"].includes(name)) {
    const at = [input.dataset.row, input.dataset.col];
    render();
    focusCell(Number(at[0]), Number(at[1]));
  } else {
    input.value = valueText({ name, layer: Number(input.dataset.layer), index: Number(input.dataset.index) });
    refresh();
  }
  status(`${name} stored`);
  return true;
}

grid.addEventListener("focusin", (e) => {
  if (e.target instanceof HTMLInputElement) e.target.dataset.beforeSnapshot = snapshot();
});
grid.addEventListener("change", (e) => {
  if (e.target instanceof HTMLInputElement) commit(e.target);
});

function focusCell(row, col) {
  const cell = grid.querySelector(`input[data-row="${row}"][data-col="${col}"]`);
  if (cell) { cell.focus(); cell.select(); return true; }
  return false;
}

grid.addEventListener("keydown", (e) => {
  const input = e.target;
  if (!(input instanceof HTMLInputElement)) return;
  const row = Number(input.dataset.row), col = Number(input.dataset.col);
  const atStart = input.selectionStart === 0 && input.selectionEnd === 0;
  const atEnd = input.selectionStart === input.value.length;
  let moved = null;
  if (e.key === "Enter") {
    if (!commit(input)) { e.preventDefault(); return; }
    moved = [row + (e.shiftKey ? -1 : 1), col];
  } else if (e.key === "ArrowDown") moved = [row + 1, col];
  else if (e.key === "ArrowUp") moved = [row - 1, col];
  else if (e.key === "ArrowLeft" && atStart) moved = [row, col - 1];
  else if (e.key === "ArrowRight" && atEnd) moved = [row, col + 1];
  else if (e.key === "Escape") {
    input.value = input.dataset.before ?? input.value;
    accept(input, input.value, { rememberIt: false, live: true });
    refresh();
    return;
  }
  if (moved) {
    e.preventDefault();
    if (e.key !== "Enter" && input.value !== input.dataset.before && !commit(input)) return;
    const [r, c] = moved;
    // The row or column there may have no cell (a quantity of another
    // complexity): look further along.
    for (let k = 0; k < 60; k++) {
      if (focusCell(r + (moved[0] - row) * k, c + (moved[1] - col) * k)) break;
      if (moved[0] === row && moved[1] === col) break;
    }
  }
});

// A block of cells pasted from a spreadsheet: tabs between columns, line
// breaks between rows, from the cell with the cursor on; one undo step.
grid.addEventListener("paste", (e) => {
  const input = e.target;
  if (!(input instanceof HTMLInputElement)) return;
  const text = e.clipboardData?.getData("text/plain") ?? "";
  if (!/[\t\n]/.test(text.replace(/\r?\n$/, ""))) return;
  e.preventDefault();
  pasteBlock(Number(input.dataset.row), Number(input.dataset.col), text);
});

function pasteBlock(row0, col0, text) {
  const before = snapshot();
  const lines = text.replace(/\r?\n$/, "").split(/\r?\n/);
  let stored = 0;
  const refused = [];
  lines.forEach((line, i) => {
    line.split("\t").forEach((value, j) => {
      const cell = grid.querySelector(`input[data-row="${row0 + i}"][data-col="${col0 + j}"]`);
      if (!cell) return;
      const parsed = parseCell(cell, value.trim());
      if (!parsed.ok) { refused.push(parsed.why); return; }
      try { store(cell, parsed.value); stored++; } catch (err) { refused.push(err.message); }
    });
  });
  if (snapshot() !== before) { doc.undo.push(before); doc.redo.length = 0; }
  render();
  focusCell(row0, col0);
  status(refused.length ? `${stored} cells pasted; refused: ${refused.join("; ")}` : `${stored} cells pasted`,
    refused.length ? "error" : "");
}
window.quelma3Page.pasteBlock = pasteBlock;

grid.addEventListener("click", (e) => {
  const b = e.target;
  if (!(b instanceof HTMLButtonElement) || !b.classList.contains("copy-all")) return;
  const col = Number(b.dataset.column);
  const active = document.activeElement;
  const fromRow = active instanceof HTMLInputElement && active.dataset.col ? Number(active.dataset.row) : 0;
  const source = grid.querySelector(`input[data-row="${fromRow}"][data-col="${col}"]`);
  if (!source) return;
  const before = snapshot();
  const value = doc.inputs.get(source.dataset.name, Number(source.dataset.layer), Number(source.dataset.index));
  try {
    for (let r = 1; r <= count("ReachCount"); r++) doc.inputs.set(source.dataset.name, Number(source.dataset.layer), r, value);
  } catch (err) {
    restore(before);
    status(err.message, "error");
    return;
  }
  doc.undo.push(before);
  doc.redo.length = 0;
  render();
  status(`${source.dataset.name} of reach ${fromRow + 1} copied to every reach`);
});

document.querySelector(".tabs").addEventListener("click", (e) => {
  const b = e.target.closest("button");
  if (!b) return;
  screen = b.dataset.screen;
  renderGrid();
  focusCell(0, 1);
});

$("sliders").addEventListener("input", (e) => {
  const range = e.target;
  if (!(range instanceof HTMLInputElement) || !range.dataset.group) return;
  const t0 = e.timeStamp || performance.now();
  const m = 10 ** Number(range.value);
  doc.multipliers[range.dataset.group] = m;
  range.nextElementSibling.textContent = `×${m.toPrecision(3)}`;
  refresh();
  measure(t0);
});
$("sliders").addEventListener("change", (e) => {
  const t = e.target;
  if (t.dataset?.setGroup) {
    const g = Number(t.dataset.setGroup);
    if (t.checked) doc.setGroups.add(g); else doc.setGroups.delete(g);
  } else if (t.id === "set-percent") {
    const v = Number(t.value);
    if (!(v >= 0 && v < 100)) { status("The percentage must be at least 0 and below 100", "error"); return; }
    doc.setPercent = v;
  } else return;
  refresh();
});
$("sliders").addEventListener("click", (e) => {
  if (e.target.id !== "reset-multipliers") return;
  doc.multipliers = {};
  renderSliders();
  refresh();
});

for (const key of COLUMNS.slice(1)) {
  const o = document.createElement("option");
  o.value = key; o.textContent = key;
  $("profile").append(o);
}
$("profile").value = profileKey;
$("profile").addEventListener("change", (e) => { profileKey = e.target.value; draw(); });

$("graph").addEventListener("mousemove", (e) => {
  const p = doc.profiles;
  if (!p || !graph.X) return;
  const rect = e.target.getBoundingClientRect();
  const x = e.clientX - rect.left;
  let best = 0;
  for (let i = 0; i < p.RiverMile.length; i++) {
    if (Math.abs(graph.X(p.RiverMile[i]) - x) < Math.abs(graph.X(p.RiverMile[best]) - x)) best = i;
  }
  $("readout").textContent = `River mile ${p.RiverMile[best].toPrecision(6)}: ${profileKey} ${p[profileKey][best].toPrecision(6)}`;
});

// Files.
function download(name, blob) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}
const baseName = () => doc.name.replace(/\.qm3$/i, "");

$("open").addEventListener("change", async (e) => {
  const file = e.target.files[0];
  if (file) open(new Uint8Array(await file.arrayBuffer()), file.name);
  e.target.value = "";
});
for (const name of Object.keys(EXAMPLES)) {
  const o = document.createElement("option");
  o.value = name; o.textContent = `example ${name}`;
  $("example").append(o);
}
$("example").addEventListener("change", (e) => {
  const v = e.target.value;
  if (v === "#defaults") open(q.write(q.defaults()), "new.qm3");
  else if (v) open(EXAMPLES[v], v);
  e.target.value = "";
});
$("save").addEventListener("click", () => {
  download(doc.name, new Blob([q.writeBytes(doc.inputs)], { type: "application/octet-stream" }));
  status(`Saved ${doc.name}`);
});
$("export-csv").addEventListener("click", () => {
  try {
    download(`${baseName()}.csv`, new Blob([q.textToBytes(q.csv(doc.inputs, { multipliers: doc.multipliers }))], { type: "text/csv" }));
  } catch (err) { status(err.message, "error"); }
});
$("export-svg").addEventListener("click", () => {
  const svg = graphSvg();
  if (svg) download(`${baseName()}-${profileKey}.svg`, new Blob([svg], { type: "image/svg+xml" }));
});
$("export-png").addEventListener("click", () => {
  $("graph").toBlob((blob) => download(`${baseName()}-${profileKey}.png`, blob), "image/png");
});

const drop = $("drop");
window.addEventListener("dragover", (e) => { e.preventDefault(); drop.hidden = false; });
window.addEventListener("dragleave", (e) => { if (e.target === drop || !e.relatedTarget) drop.hidden = true; });
window.addEventListener("drop", async (e) => {
  e.preventDefault();
  drop.hidden = true;
  const file = e.dataTransfer?.files?.[0];
  if (file) open(new Uint8Array(await file.arrayBuffer()), file.name);
});

window.addEventListener("keydown", (e) => {
  if (!(e.ctrlKey || e.metaKey)) return;
  const k = e.key.toLowerCase();
  if (k === "z" && !e.shiftKey) { e.preventDefault(); undo(); }
  else if (k === "y" || (k === "z" && e.shiftKey)) { e.preventDefault(); redo(); }
});
window.addEventListener("resize", () => draw());

// Waste load allocation.
function standards() {
  const list = [];
  for (let k = 1; k <= 3; k++) {
    const field = (f) => Number(document.querySelector(`#standards input[data-standard="${k}"][data-field="${f}"]`).value);
    list.push({ value: field("value"), from: field("from"), to: field("to") });
  }
  return list;
}
function allocateNow() {
  const t = $("allowable");
  t.replaceChildren();
  const s = standards();
  if (s.some((x) => ![x.value, x.from, x.to].every(Number.isFinite) || x.value < 0)) {
    status("The standards and their miles must be numbers, the standards 0 or more", "error");
    return;
  }
  let answers;
  try {
    answers = q.allocate(doc.inputs, s);
  } catch (e) {
    status(e.message, "error");
    return;
  }
  const units = doc.inputs.get("ConcentrationUnits");
  const head = t.createTHead().insertRow();
  for (const h of ["Discharge", "Reach", `Given (${units})`, `Allowable (${units})`, "Binding"]) {
    const th = document.createElement("th"); th.textContent = h; head.append(th);
  }
  const body = t.createTBody();
  for (const a of answers) {
    const tr = body.insertRow();
    const name = a.discharge ? `${a.discharge} ${doc.inputs.get("DischargerName", 0, a.reach)}` : "Common factor";
    const allowed = a.kind === "limited" ? String(a.value) : a.kind === "no limit" ? "no limit" : "none";
    const binding = a.kind === "limited" ? `standard ${a.standard} at mile ${a.mile.toPrecision(6)}`
      : a.kind === "none meets it" ? `standard ${a.standard} exceeded at mile ${a.mile.toPrecision(6)} by ${a.excess.toPrecision(4)} even at 0` : "";
    for (const v of [name, a.discharge ? a.reach : "", a.discharge ? a.given : 1, allowed, binding]) tr.insertCell().textContent = v;
  }
  status("Allowable concentrations computed");
  draw();
}
$("allocate").addEventListener("click", allocateNow);
window.quelma3Page.allocateNow = allocateNow;

// Monte Carlo bands, computed in parts between frames, so the page never
// freezes; Cancel stops after the part in hand.
let mcJob = null;
function stopJob(text) {
  if (mcJob) mcJob.cancel();
  mcJob = null;
  $("mc-cancel").disabled = true;
  $("mc-start").disabled = false;
  if (text) status(text);
}
$("mc-start").addEventListener("click", () => {
  const runs = Number($("mc-runs").value), cv = Number($("mc-cv").value), seed = Number($("mc-seed").value);
  const groups = [...doc.setGroups];
  if (!groups.length) { status("Tick the groups to vary beside their sliders", "error"); return; }
  if (!(Number.isInteger(runs) && runs >= 1 && runs <= 100000 && cv > 0 && Number.isInteger(seed) && seed >= 0)) {
    status("Runs must be 1 to 100000, the CV above 0 and the seed a whole number 0 or more", "error");
    return;
  }
  try {
    mcJob = q.uncertainty(doc.inputs, { runs, vary: Object.fromEntries(groups.map((g) => [g, cv])), seed, chunk: 100 });
  } catch (e) { status(e.message, "error"); return; }
  $("mc-cancel").disabled = false;
  $("mc-start").disabled = true;
  const progress = $("mc-progress");
  progress.max = runs;
  progress.value = 0;
  const job = mcJob;
  const next = () => {
    if (job !== mcJob) return;
    let more;
    try {
      const until = performance.now() + 12;
      do { more = job.step(); } while (more && performance.now() < until);
    } catch (e) { mcJob = null; stopJob(); status(e.message, "error"); return; }
    progress.value = job.done;
    status(`Monte Carlo: ${job.done} of ${runs} runs`);
    if (more) { setTimeout(next, 0); return; }
    try { doc.bands = job.finish(); } catch (e) { status(e.message, "error"); }
    mcJob = null;
    stopJob(`Monte Carlo: ${runs} runs done`);
    draw();
  };
  setTimeout(next, 0);
});
$("mc-cancel").addEventListener("click", () => stopJob("Monte Carlo cancelled"));
$("mc-clear").addEventListener("click", () => { doc.bands = null; draw(); });

// The results report, as "Print Results" prints it (form feeds between pages).
function reportText() {
  try {
    return q.report(doc.inputs, doc.name);
  } catch (e) {
    status(e.message, "error");
    return null;
  }
}
$("show-report").addEventListener("click", () => {
  const text = reportText();
  if (text !== null) $("report").textContent = text.replace(/\f/g, "\n");
});
$("save-report").addEventListener("click", () => {
  const text = reportText();
  if (text !== null) download(`${baseName()}-report.txt`, new Blob([q.textToBytes(text)], { type: "text/plain" }));
});

window.quelma3Page.open = open;
window.quelma3Page.undo = undo;
window.quelma3Page.redo = redo;
const first = Object.keys(EXAMPLES)[0];
open(EXAMPLES[first], first);
document.body.dataset.ready = "true";
