// The page: a river's inputs as editable tables, its profiles as a graph and
// a table, recomputed on every accepted edit and every move of a slider.
import { makeQuelma3, COLUMNS, FIT_PROFILES } from "./quelma3.js";
import { EXAMPLES } from "./examples.js";
import { makeJobs } from "./jobs.js";
import { setUpCalibration } from "./calibration.js";

const $ = (id) => document.getElementById(id);
// The module comes with the page (quelma3-wasm.js): the glue fetches nothing.
// It is compiled once, for the page and for the workers of long jobs.
const wasmBinary = Uint8Array.from(atob(globalThis.QUELMA3_WASM_BASE64), (c) => c.charCodeAt(0));
const wasmModule = await WebAssembly.compile(wasmBinary);
const engine = await globalThis.createQuelma3Engine({
  instantiateWasm(imports, receive) {
    WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
    return {};
  },
});
const q = makeQuelma3(engine);
// Calibration and Monte Carlo bands run in a worker (web/jobs.js).
const jobs = makeJobs(q, wasmModule, QUELMA3_WORKER_SOURCE);
window.quelma3 = { ...q, calibrate: jobs.calibrate };
let calibration = null;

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
  // Other files drawn beside this river: [{name, lengths, profiles}].
  compared: [],
  comparable: true,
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

// The inputs of a file, or null (and the program's file error, with the
// file's name, in the status line) when it is refused.
function readFile(bytesOrText, name) {
  try {
    return q.read(bytesOrText);
  } catch (e) {
    status(`${name}: ${e.message}`, "error");
    return null;
  }
}

function open(bytesOrText, name) {
  // A damaged file changes nothing: the river on the page stays.
  const inputs = readFile(bytesOrText, name);
  if (!inputs) return false;
  doc.inputs.close();
  doc.inputs = inputs;
  doc.name = name;
  doc.multipliers = {};
  doc.setGroups.clear();
  doc.bands = null;
  doc.compared = [];
  renderCompared();
  lastAllocation = null;
  showAllocation(null);
  graph.view = null;
  $("zoom-reset").disabled = true;
  doc.undo.length = 0;
  doc.redo.length = 0;
  render();
  status(inputs.notice ? `${name}: ${inputs.notice}` : `Opened ${name}`);
  return true;
}

// ---------------------------------------------------------------------------
// Units. The file keeps US units (miles, feet, fps, cfs upstream, MGD for the
// discharges); the page shows them or SI units, switched in one place. A
// value typed in SI is converted to the file's unit, and the checks and
// messages are those of the file's value.
const KM_PER_MILE = 1.609344;
const M_PER_FOOT = 0.3048;
const M3S_PER_CFS = 0.028316846592; // a cubic foot is 0.3048^3 m3
const M3S_PER_MGD = 3785.411784 / 86400; // 3.785411784e6 L a day
const QUANTITIES = {
  length: { us: "mile", si: "km", factor: KM_PER_MILE },
  depth: { us: "feet", si: "m", factor: M_PER_FOOT },
  velocity: { us: "fps", si: "m/s", factor: M_PER_FOOT },
  upstreamFlow: { us: "cfs", si: "m³/s", factor: M3S_PER_CFS },
  dischargeFlow: { us: "MGD", si: "m³/s", factor: M3S_PER_MGD },
  // A mass per mile of river: per km it is smaller.
  perLength: { us: "mile", si: "km", factor: 1 / KM_PER_MILE, divide: KM_PER_MILE },
};
const units = { system: "us" };
try { if (localStorage.getItem("quelma3.units") === "si") units.system = "si"; } catch { /* no storage */ }
const si = () => units.system === "si";
const unitName = (kind) => QUANTITIES[kind][units.system];
// File value to shown value, and back.
function toShown(kind, v) {
  if (!si() || !kind) return v;
  const q = QUANTITIES[kind];
  return q.divide ? v / q.divide : v * q.factor;
}
function fromShown(kind, v) {
  if (!si() || !kind) return v;
  const q = QUANTITIES[kind];
  return q.divide ? v * q.divide : v / q.factor;
}
// A converted value shown with 12 significant digits: a value typed with up
// to 12, stored in the file's unit, shows again as typed, also after the
// file (which keeps 15 digits) was saved and opened again.
function shownText(kind, v) {
  if (!si() || !kind || !Number.isFinite(v)) return String(v);
  return String(Number(toShown(kind, v).toPrecision(12)));
}
// The quantity of a cell, or null for one whose unit is the same in both.
function quantityOf(name, layer, index) {
  switch (name) {
    case "ReachLength": case "UpstreamRiverMile": return "length";
    case "ObservedData": return layer === 0 ? "length" : null;
    case "Depth": return "depth";
    case "Velocity": return "velocity";
    case "Flow": return index === 0 ? "upstreamFlow" : "dischargeFlow";
    case "AtmosphericDeposition": return "perLength";
    default: return null;
  }
}
const mileWord = () => (si() ? "km" : "mile");
const shownMile = (m) => toShown("length", m);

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
  const rows = [[`Flow (${unitName("upstreamFlow")})`, "Flow", 0, 0, 1], [toxicantLabel(), "TotalConcentration", 1, 0, 2]];
  if (c >= 2) rows.push(["Suspended Solids Conc. (mg/L)", "SolidsConcentration", 1, 0, 3]);
  if (c === 3) rows.push(["Bed Solids Concentration (mg/L)", "SolidsConcentration", 2, 0, 4]);
  rows.push([`River ${mileWord()} of upstream boundary`, "UpstreamRiverMile", 0, 0, 5]);
  return rows;
}

function depositionUnits() {
  const f = doc.inputs.get("UnitsFactor");
  return f > 2e9 ? "ng" : f > 2e6 ? "ug" : f > 2000 ? "mg" : "g";
}

function reachColumns() {
  const c = cx();
  const length = `Length (${unitName("length")})`, velocity = `Velocity (${unitName("velocity")})`;
  const feet = unitName("depth");
  if (c === 1) {
    return [[length, "ReachLength", 0], [velocity, "Velocity", 0],
      ["Total Loss rate (1/day)", "DissolvedDecayRate", 1]];
  }
  if (c === 2) {
    return [[length, "ReachLength", 0], [velocity, "Velocity", 0],
      ["Dissolved Decay rate (1/day)", "DissolvedDecayRate", 1],
      ["Sus. Solids Settling Rate (1/day)", "SettlingVelocity", 0],
      ["Partition Coefficient (L/mg)", "PartitionCoefficient", 1]];
  }
  return [[length, "ReachLength", 0], [`Average Depth (${feet})`, "Depth", 1],
    [velocity, "Velocity", 0],
    ["Water Col. Particulate Decay rate (1/day)", "ParticulateDecayRate", 1],
    ["Water Col. Dissolved Decay rate (1/day)", "DissolvedDecayRate", 1],
    ["Volatilization (1/day)", "VolatilizationRate", 0],
    ["Bed Particulate Decay Rate (1/day)", "ParticulateDecayRate", 2],
    ["Bed Dissolved Decay Rate (1/day)", "DissolvedDecayRate", 2],
    ["Sus. Solids Settling Velocity (m/day)", "SettlingVelocity", 0],
    ["Bed Solids Resuspension Velocity (m/day)", "ResuspensionVelocity", 0],
    ["Water Col. Partition Coefficient (L/mg)", "PartitionCoefficient", 1],
    ["Bed Partition Coefficient (L/mg)", "PartitionCoefficient", 2],
    [`Active Bed Depth (${feet})`, "Depth", 2],
    ["Diffusive Exchange Coefficient (m/day)", "DiffusiveExchange", 0],
    [`Atmospheric Deposition (${depositionUnits()}/${unitName("perLength")}/day)`, "AtmosphericDeposition", 0]];
}

function observedColumns() {
  const c = cx();
  const mile = si() ? "River km" : "River Mile";
  if (c === 1) return [[mile, 0], ["Total Water", 1]];
  if (c === 2) return [[mile, 0], ["Diss. Water", 3], ["Total Water", 1], ["Suspended Solids (mg/L)", 7]];
  return [[mile, 0], ["Diss. Water", 3], ["Diss. Bed", 4], ["Total Water", 1], ["Total Bed", 2],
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
    const headings = ["Discharge", `Flow (${unitName("dischargeFlow")})`, toxicantLabel()];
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
// The cell the cursor was last in, for "copy to all"; none once the table is
// drawn again (another river, an undo), until a cell takes the cursor.
let lastCell = null;

function valueText(cell) {
  const v = doc.inputs.get(cell.name, cell.layer, cell.index);
  return typeof v === "number" ? shownText(quantityOf(cell.name, cell.layer, cell.index), v) : v;
}

function renderGrid() {
  lastCell = null;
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
  const name = input.dataset.name, layer = Number(input.dataset.layer), index = Number(input.dataset.index);
  const kind = quantityOf(name, layer, index);
  if (!si() || !kind) return { ok: true, value: Number(t) };
  // In SI: the number as the file keeps it. A text that reads as what the
  // cell showed when it was entered (or shows now) keeps that value whole,
  // so that a cell typed over with its own text changes no bit of the file.
  const typed = Number(t);
  for (const kept of [input.dataset.beforeValue, doc.inputs.get(name, layer, index)]) {
    if (kept !== undefined && typed === Number(shownText(kind, Number(kept)))) return { ok: true, value: Number(kept), kind };
  }
  return { ok: true, value: fromShown(kind, typed), kind };
}

// A refusal in SI names the file's value, which the message is about.
function refusalText(message, parsed) {
  if (!parsed.kind) return message;
  return `${message} (${parsed.value} ${QUANTITIES[parsed.kind].us} in the file's units)`;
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
  if (name === "DischargeReach") {
    moveDischarge(index, value);
    return;
  }
  if (name === "ConcentrationUnits") {
    // New units: the stored concentrations keep their physical meaning.
    const old = inputs.get("UnitsFactor");
    inputs.set(name, layer, index, value);
    const now = inputs.get("UnitsFactor");
    if (old !== 0 && now !== old) rescaleConcentrations(now / old);
    return;
  }
  inputs.set(name, layer, index, value);
  if (name === "SolidsConcentration" && layer === 2 && index === 0 && cx() === 3) {
    for (let r = 1; r <= 40; r++) inputs.set(name, 2, r, value);
  }
  if (name === "ObservedData" && layer !== 0) deriveObservedParticulate(index);
}

// A discharge given another reach: its values live at the index of the reach
// it enters, so they go with it (the effluent screen stores what it shows at
// the new reach), and a reach that no discharge enters any more keeps no
// flow, concentration or comments of one (its discharger's name stays).
function moveDischarge(d, reach) {
  const inputs = doc.inputs;
  if (!(Number.isInteger(reach) && reach >= 1 && reach <= count("ReachCount"))) {
    throw new Error("Each discharger must be associated with a reach");
  }
  const old = inputs.get("DischargeReach", 0, d);
  inputs.set("DischargeReach", 0, d, reach);
  if (old === reach || !(old >= 1 && old <= 40)) return;
  const numbers = [["Flow", 0], ["EffluentConcentration", 1]];
  if (cx() >= 2) numbers.push(["SolidsConcentration", 1]);
  for (const [name, layer] of numbers) inputs.set(name, layer, reach, inputs.get(name, layer, old));
  inputs.set("DischargerName", 0, reach, inputs.get("DischargerName", 0, old).replace(/^ +/, ""));
  for (const slot of cx() >= 2 ? [1, 2, 3, 4, 5] : [1, 2, 4, 5]) {
    inputs.set("DischargeComments", reach, slot, inputs.get("DischargeComments", old, slot));
  }
  const entered = new Set();
  for (let k = 1; k <= count("DischargeCount"); k++) entered.add(inputs.get("DischargeReach", 0, k));
  for (let r = 1; r <= count("ReachCount"); r++) {
    if (entered.has(r)) continue;
    inputs.set("Flow", 0, r, 0);
    inputs.set("EffluentConcentration", 1, r, 0);
    inputs.set("SolidsConcentration", 1, r, 0);
    for (let slot = 1; slot <= 5; slot++) inputs.set("DischargeComments", r, slot, "");
  }
}

// The observations the observed-data screen derives and never shows: the
// particulate toxicant in the water (total minus dissolved) at complexities
// 2 and 3, and at 3 the particulate toxicant per mass of bed solids.
function deriveObservedParticulate(row) {
  const c = cx(), o = (k) => doc.inputs.get("ObservedData", k, row);
  if (c === 2 || c === 3) doc.inputs.set("ObservedData", 5, row, o(1) - o(3));
  if (c === 3) applyObservedBedRule(row);
}
// Toxicant per milligram of bed solids: ug/mg for mg, ug and ng units, pg/mg
// for pg units.
function applyObservedBedRule(row) {
  const solids = doc.inputs.get("SolidsConcentration", 2, 1);
  if (solids === 0) {
    doc.inputs.set("ObservedData", 6, row, 0);
    return;
  }
  const f = doc.inputs.get("UnitsFactor");
  const difference = doc.inputs.get("ObservedData", 2, row) - doc.inputs.get("ObservedData", 4, row);
  let value = difference;
  if (f < 2000) value = difference * 1000;
  else if (f >= 2000000 && f < 2000000000) value = difference / 1000;
  doc.inputs.set("ObservedData", 6, row, value / solids);
}
function rescaleConcentrations(ratio) {
  const inputs = doc.inputs;
  const last = Math.max(-1, Math.min(40, inputs.get("ReachCount")));
  const scale = (name, layer, index) => inputs.set(name, layer, index, inputs.get(name, layer, index) * ratio);
  for (let r = 0; r <= last; r++) {
    scale("AtmosphericDeposition", 0, r);
    scale("EffluentConcentration", 1, r);
  }
  scale("TotalConcentration", 1, 0);
  for (let c = 1; c <= 5; c++) for (let row = 1; row <= 50; row++) scale("ObservedData", c, row);
  for (let row = 1; row <= 50; row++) applyObservedBedRule(row);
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
    if (!live) status(refusalText(e.message, parsed), "error");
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
      // The sets vary the river as the sliders have it.
      doc.sets = q.sensitivity(doc.inputs, percent, { multipliers: doc.multipliers });
    } catch (e) {
      status(e.message, "error");
    }
  }
  doc.comparable = comparable();
}

// ---------------------------------------------------------------------------
// Files compared on one graph, as a multiple simulation draws them: the river
// on the page first, then up to ten more files of the same reaches, each run
// as its file has it.
const NOT_COMPARABLE = "Selected Files Are Not Comparable.  Simulation Aborted";
const MAX_FILES = 11;

function reachLengths(inputs) {
  const n = Math.max(0, Math.min(40, inputs.get("ReachCount")));
  const lengths = [];
  for (let r = 1; r <= n; r++) lengths.push(inputs.get("ReachLength", 0, r));
  return lengths;
}
const sameLengths = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
function comparable() {
  if (!doc.compared.length) return true;
  const lengths = reachLengths(doc.inputs);
  return doc.compared.every((f) => sameLengths(f.lengths, lengths));
}

// Adds a file to the comparison; false (and the message) when refused.
function compareFile(bytesOrText, name) {
  if (doc.compared.length + 1 >= MAX_FILES) {
    status(`At most ${MAX_FILES} files on one graph`, "error");
    return false;
  }
  const inputs = readFile(bytesOrText, name);
  if (!inputs) return false;
  const lengths = reachLengths(inputs);
  if (!sameLengths(lengths, reachLengths(doc.inputs))) {
    inputs.close();
    status(`${name}: ${NOT_COMPARABLE}`, "error");
    return false;
  }
  let profiles;
  try {
    profiles = q.run(inputs);
  } catch (e) {
    inputs.close();
    status(`${name}: ${e.message}`, "error");
    return false;
  }
  inputs.close();
  doc.compared.push({ name, lengths, profiles, text: typeof bytesOrText === "string" ? bytesOrText : q.bytesToText(bytesOrText) });
  renderCompared();
  refresh();
  status(`${name} compared with ${doc.name}`);
  return true;
}

function renderCompared() {
  const list = $("compared");
  const files = doc.compared.map((f, i) => {
    const li = document.createElement("li");
    li.append(f.name, " ");
    const b = document.createElement("button");
    b.type = "button";
    b.className = "remove";
    b.dataset.remove = String(i);
    b.textContent = "×";
    b.title = `Take ${f.name} off the graph`;
    li.append(b);
    return li;
  });
  if (!doc.comparable) {
    const li = document.createElement("li");
    li.className = "error";
    li.textContent = NOT_COMPARABLE;
    files.push(li);
  }
  list.replaceChildren(...files);
  $("compare-clear").hidden = !doc.compared.length;
}

// ---------------------------------------------------------------------------
// The graph: a scene of what is drawn, in the units shown, painted on the
// canvas or written as SVG from the same scene and the same scales.
// The set colours of the program's graphs (red, blue, green, light grey,
// yellow, magenta, dark grey, then again).
const SET_COLOURS = ["#aa0000", "#0000aa", "#00aa00", "#aaaaaa", "#ffff55", "#aa00aa", "#555555",
  "#aa0000", "#0000aa", "#00aa00", "#aaaaaa"];
const SENSITIVITY_COLOURS = ["#2e7d32", "#ef6c00", "#6a1b9a", "#00838f", "#ad1457"];

function niceTicks(lo, hi, n = 6) {
  if (!(hi > lo)) { hi = lo + 1; }
  const step0 = (hi - lo) / n;
  const p = 10 ** Math.floor(Math.log10(step0));
  const step = [1, 2, 2.5, 5, 10].map((k) => k * p).find((s) => s >= step0) ?? 10 * p;
  // Counted, not summed: far from 0 (a view zoomed out, then in at an edge)
  // a step below the numbers' resolution would leave t += step where it is.
  // A step of at least step0 fits at most n + 1 ticks.
  const ticks = [];
  const first = Math.ceil(lo / step);
  for (let k = 0; k <= n + 1; k++) {
    const at = (first + k) * step;
    if (!(at <= hi + step * 1e-9)) break;
    const t = +at.toPrecision(12);
    if (t !== ticks[ticks.length - 1]) ticks.push(t);
  }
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

function scene() {
  const p = doc.profiles;
  if (!p) return null;
  const xs = Array.from(p.RiverMile, shownMile);
  const s = { xs, curves: [], bands: [], points: [], standards: [], legend: [], captions: [], readout: [] };
  const lowBand = doc.bands?.[`${profileKey}_p5`], highBand = doc.bands?.[`${profileKey}_p95`];
  if (lowBand && highBand && lowBand.length === xs.length) s.bands.push({ x: xs, lo: lowBand, hi: highBand });
  const base = doc.baseline?.[profileKey];
  if (base) s.curves.push({ x: xs, y: base, color: "#999", width: 2, dash: [6, 4] });
  (doc.sets ?? []).slice(1).forEach((set, i) => {
    const color = SENSITIVITY_COLOURS[Math.floor(i / 2) % SENSITIVITY_COLOURS.length];
    s.curves.push({ x: Array.from(set.profiles.RiverMile, shownMile), y: set.profiles[profileKey], color, width: 1,
      dash: i % 2 ? [2, 3] : [] });
    s.captions.push({ text: set.caption, color });
  });
  if (doc.compared.length && doc.comparable) {
    [{ name: doc.name, profiles: p }, ...doc.compared].forEach((f, k) => {
      const x = k ? Array.from(f.profiles.RiverMile, shownMile) : xs;
      s.curves.push({ x, y: f.profiles[profileKey], color: SET_COLOURS[k], width: 3, dash: [] });
      s.legend.push({ text: f.name, color: SET_COLOURS[k] });
      s.readout.push({ name: f.name, x, y: f.profiles[profileKey] });
    });
  } else {
    s.curves.push({ x: xs, y: p[profileKey], color: "#1565c0", width: 2, dash: [] });
    s.readout.push({ name: profileKey, x: xs, y: p[profileKey] });
  }
  if (profileKey === "TotalWater") {
    // The standards over their stretches of the river.
    const upstream = xs[0], downstream = xs[xs.length - 1];
    const hiX = Math.max(upstream, downstream), loX = Math.min(upstream, downstream);
    for (const st of standards()) {
      if (!(st.value > 0)) continue;
      const whole = st.from === 0 && st.to === 0;
      const a = whole ? hiX : Math.min(hiX, shownMile(Math.max(st.from, st.to)));
      const b = whole ? loX : Math.max(loX, shownMile(Math.min(st.from, st.to)));
      s.standards.push({ x0: a, x1: b, y: st.value });
    }
  }
  s.points = observedPoints(profileKey).map(([m, v]) => [shownMile(m), v]);
  return s;
}

// The whole extent of a scene: upstream on the left, 0 at the bottom.
function extent(s) {
  let lo = 0, hi = -Infinity;
  const take = (v) => { if (Number.isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); } };
  for (const c of s.curves) for (const v of c.y) take(v);
  for (const b of s.bands) for (const v of b.hi) take(v);
  for (const st of s.standards) take(st.y);
  for (const [, v] of s.points) take(v);
  if (!(hi > lo)) hi = lo + 1;
  const yt = niceTicks(lo, hi);
  return { xl: Math.max(s.xs[0], s.xs[s.xs.length - 1]), xr: Math.min(s.xs[0], s.xs[s.xs.length - 1]),
    yb: Math.min(lo, yt[0]), yt: Math.max(hi, yt[yt.length - 1]) };
}

// The scales of the graph: the zoomed view, else the whole extent. `graph`
// keeps them for the readout, the zoom and the SVG.
const graph = { left: 70, right: 20, top: 30, bottom: 50, view: null };
window.quelma3Page.graph = graph;

function layout(s, w, h) {
  const full = extent(s);
  let v = graph.view ?? full;
  if (v.xl === v.xr) v = { ...v, xl: v.xl + 0.5, xr: v.xr - 0.5 };
  const pw = w - graph.left - graph.right, ph = h - graph.top - graph.bottom;
  const X = (x) => graph.left + (x - v.xl) / (v.xr - v.xl) * pw;
  const Y = (y) => h - graph.bottom - (y - v.yb) / (v.yt - v.yb) * ph;
  const invX = (px) => v.xl + (px - graph.left) / pw * (v.xr - v.xl);
  const invY = (py) => v.yb + (h - graph.bottom - py) / ph * (v.yt - v.yb);
  const within = (t, a, b) => t >= Math.min(a, b) - 1e-12 * Math.abs(b - a) && t <= Math.max(a, b) + 1e-12 * Math.abs(b - a);
  const xTicks = niceTicks(Math.min(v.xl, v.xr), Math.max(v.xl, v.xr), 8).filter((t) => within(t, v.xl, v.xr));
  const yTicks = niceTicks(v.yb, v.yt).filter((t) => within(t, v.yb, v.yt));
  Object.assign(graph, { w, h, pw, ph, full, shown: v, X, Y, invX, invY, xTicks, yTicks, scene: s });
}

const axisTitle = () => `River ${mileWord()}`;
const graphTitle = () => `${profileKey} — ${doc.inputs.get("RunTitle")}`;

function draw() {
  const canvas = $("graph");
  const dpr = window.devicePixelRatio || 1;
  const w = canvas.clientWidth || 760, h = canvas.clientHeight || 420;
  if (canvas.width !== Math.round(w * dpr)) { canvas.width = Math.round(w * dpr); canvas.height = Math.round(h * dpr); }
  const g = canvas.getContext("2d");
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  g.fillStyle = "#fff";
  g.fillRect(0, 0, w, h);
  const s = scene();
  g.fillStyle = "#222";
  g.font = "14px sans-serif";
  if (!s) {
    graph.X = null;
    $("readout").textContent = "";
    g.fillText("No profiles: the inputs do not pass the checks (see the messages).", 20, 40);
    return;
  }
  layout(s, w, h);
  const { X, Y, pw, ph } = graph;
  const right = w - graph.right, bottom = h - graph.bottom;
  g.strokeStyle = "#ddd";
  g.lineWidth = 1;
  g.fillStyle = "#444";
  g.font = "12px sans-serif";
  g.textAlign = "right";
  for (const t of graph.yTicks) {
    g.beginPath(); g.moveTo(graph.left, Y(t)); g.lineTo(right, Y(t)); g.stroke();
    g.fillText(String(t), graph.left - 6, Y(t) + 4);
  }
  g.textAlign = "center";
  for (const t of graph.xTicks) {
    g.beginPath(); g.moveTo(X(t), graph.top); g.lineTo(X(t), bottom); g.stroke();
    g.fillText(String(t), X(t), bottom + 16);
  }
  g.fillText(axisTitle(), (graph.left + right) / 2, h - 12);
  g.textAlign = "left";
  g.font = "bold 14px sans-serif";
  g.fillText(graphTitle(), graph.left, 18);
  // What lies outside a zoomed view stays off the axes.
  g.save();
  g.beginPath();
  g.rect(graph.left, graph.top, pw, ph);
  g.clip();
  for (const b of s.bands) {
    g.fillStyle = "rgba(21, 101, 192, 0.15)";
    g.beginPath();
    b.x.forEach((x, i) => (i ? g.lineTo(X(x), Y(b.hi[i])) : g.moveTo(X(x), Y(b.hi[i]))));
    for (let i = b.x.length - 1; i >= 0; i--) g.lineTo(X(b.x[i]), Y(b.lo[i]));
    g.closePath();
    g.fill();
  }
  for (const c of s.curves) {
    g.strokeStyle = c.color; g.lineWidth = c.width; g.setLineDash(c.dash);
    g.beginPath();
    c.y.forEach((y, i) => (i ? g.lineTo(X(c.x[i]), Y(y)) : g.moveTo(X(c.x[i]), Y(y))));
    g.stroke();
  }
  g.strokeStyle = "#b71c1c"; g.lineWidth = 1; g.setLineDash([8, 3]);
  for (const st of s.standards) {
    g.beginPath(); g.moveTo(X(st.x0), Y(st.y)); g.lineTo(X(st.x1), Y(st.y)); g.stroke();
  }
  g.setLineDash([]);
  g.fillStyle = "#c62828";
  for (const [x, v] of s.points) {
    g.beginPath(); g.arc(X(x), Y(v), 4, 0, 2 * Math.PI); g.fill();
  }
  g.restore();
  g.strokeStyle = "#888"; g.lineWidth = 1;
  g.strokeRect(graph.left, graph.top, pw, ph);
  g.font = "11px sans-serif";
  s.captions.forEach((c, i) => {
    g.fillStyle = c.color;
    g.fillText(c.text, right - 260, graph.top + 14 + 13 * i);
  });
  // The legend of a comparison: a bar of each file's colour and its name,
  // on white so that the curves do not cross the names.
  g.font = "12px sans-serif";
  const legendWidth = Math.max(0, ...s.legend.map((entry) => g.measureText(entry.text).width)) + 34;
  if (s.legend.length) {
    g.fillStyle = "rgba(255, 255, 255, 0.85)";
    g.fillRect(graph.left + 4, graph.top + 4, legendWidth, 16 * s.legend.length + 4);
  }
  graph.legendBox = { x: graph.left + 4, y: graph.top + 4, w: legendWidth, h: 16 * s.legend.length + 4 };
  graph.legend = s.legend.map((entry, k) => {
    const x = graph.left + 34, y = graph.top + 6 + 16 * k;
    const bar = { x: x - 24, y: y + 2, w: 14, h: 10 };
    g.fillStyle = entry.color;
    g.fillRect(bar.x, bar.y, bar.w, bar.h);
    g.font = "12px sans-serif";
    g.fillText(entry.text, x, y + 11);
    return { ...entry, bar };
  });
  // The readout follows the picture under a pointer that stays put (a
  // slider dragged, a key typed).
  if (graph.pointerX != null) $("readout").textContent = readoutAt(graph.pointerX);
}

// The graph as SVG, drawn from the same scene and scales as the canvas.
function graphSvg() {
  if (!doc.profiles || !graph.X) return null;
  const { X, Y, w, h, pw, ph, scene: s } = graph;
  const esc = (t) => String(t).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
  const n = (v) => (Number.isFinite(v) ? v.toFixed(2) : "0");
  const path = (x, y) => Array.from(y, (v, i) => `${i ? "L" : "M"}${n(X(x[i]))},${n(Y(v))}`).join("");
  const right = w - graph.right, bottom = h - graph.bottom;
  const parts = [`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}" font-family="sans-serif">`,
    `<defs><clipPath id="plot"><rect x="${graph.left}" y="${graph.top}" width="${pw}" height="${ph}"/></clipPath></defs>`,
    `<rect width="${w}" height="${h}" fill="#fff"/>`];
  for (const t of graph.yTicks) {
    parts.push(`<line x1="${graph.left}" x2="${right}" y1="${n(Y(t))}" y2="${n(Y(t))}" stroke="#ddd"/>`,
      `<text x="${graph.left - 6}" y="${n(Y(t) + 4)}" font-size="12" text-anchor="end" fill="#444">${t}</text>`);
  }
  for (const t of graph.xTicks) {
    parts.push(`<line x1="${n(X(t))}" x2="${n(X(t))}" y1="${graph.top}" y2="${bottom}" stroke="#ddd"/>`,
      `<text x="${n(X(t))}" y="${bottom + 16}" font-size="12" text-anchor="middle" fill="#444">${t}</text>`);
  }
  parts.push(`<text x="${(graph.left + right) / 2}" y="${h - 12}" font-size="12" text-anchor="middle">${esc(axisTitle())}</text>`,
    `<text x="${graph.left}" y="18" font-size="14" font-weight="bold">${esc(graphTitle())}</text>`,
    `<g clip-path="url(#plot)">`);
  for (const b of s.bands) {
    const back = Array.from(b.lo, (v, i) => i).reverse().map((i) => `L${n(X(b.x[i]))},${n(Y(b.lo[i]))}`).join("");
    parts.push(`<path d="${path(b.x, b.hi)}${back}Z" fill="#1565c0" fill-opacity="0.15" stroke="none"/>`);
  }
  for (const c of s.curves) {
    const dash = c.dash.length ? ` stroke-dasharray="${c.dash.join(" ")}"` : "";
    parts.push(`<path d="${path(c.x, c.y)}" fill="none" stroke="${c.color}" stroke-width="${c.width}"${dash}/>`);
  }
  for (const st of s.standards) {
    parts.push(`<line x1="${n(X(st.x0))}" x2="${n(X(st.x1))}" y1="${n(Y(st.y))}" y2="${n(Y(st.y))}" stroke="#b71c1c" stroke-dasharray="8 3"/>`);
  }
  for (const [x, v] of s.points) {
    parts.push(`<circle cx="${n(X(x))}" cy="${n(Y(v))}" r="4" fill="#c62828"/>`);
  }
  parts.push("</g>", `<rect x="${graph.left}" y="${graph.top}" width="${pw}" height="${ph}" fill="none" stroke="#888"/>`);
  s.captions.forEach((c, i) => {
    parts.push(`<text x="${right - 260}" y="${graph.top + 14 + 13 * i}" font-size="11" fill="${c.color}">${esc(c.text)}</text>`);
  });
  if (graph.legend?.length) {
    const b = graph.legendBox;
    parts.push(`<rect x="${b.x}" y="${b.y}" width="${n(b.w)}" height="${b.h}" fill="#fff" fill-opacity="0.85"/>`);
  }
  (graph.legend ?? []).forEach(({ text, color, bar }) => {
    parts.push(`<rect x="${bar.x}" y="${bar.y}" width="${bar.w}" height="${bar.h}" fill="${color}"/>`,
      `<text x="${bar.x + 24}" y="${bar.y + 9}" font-size="12" fill="${color}">${esc(text)}</text>`);
  });
  parts.push("</svg>");
  return parts.join("\n");
}
window.quelma3Page.graphSvg = graphSvg;

// The values under the pointer: the point of the curves nearest to it along
// the river, in the scales drawn (zoomed or not).
function readoutAt(px) {
  if (!graph.X) return "";
  const { X, scene: s } = graph;
  const lines = s.readout.map(({ name, x, y }) => {
    let best = 0;
    for (let i = 1; i < x.length; i++) if (Math.abs(X(x[i]) - px) < Math.abs(X(x[best]) - px)) best = i;
    return { name, x: x[best], v: y[best] };
  });
  const at = `River ${mileWord()} ${lines[0].x.toPrecision(6)}`;
  if (lines.length === 1) return `${at}: ${profileKey} ${lines[0].v.toPrecision(6)}`;
  return `${at}: ${lines.map((l) => `${l.name} ${l.v.toPrecision(6)}`).join(", ")}`;
}

// Zoom: a box dragged on the plot, or the wheel about the pointer; a double
// click or "Reset zoom" shows the whole river again.
function zoomTo(view) {
  const wide = Math.abs(view.xr - view.xl), tall = view.yt - view.yb;
  const fullWide = Math.abs(graph.full.xr - graph.full.xl) || 1, fullTall = graph.full.yt - graph.full.yb || 1;
  // No closer than a millionth of the whole: the ticks would repeat.
  if (!(wide > 1e-6 * fullWide && tall > 1e-6 * fullTall)) return;
  // Nor further out than numbers go.
  if (![view.xl, view.xr, view.yb, view.yt].every(Number.isFinite)) return;
  graph.view = view;
  $("zoom-reset").disabled = false;
  draw();
}
function resetZoom() {
  graph.view = null;
  $("zoom-reset").disabled = true;
  draw();
}
window.quelma3Page.resetZoom = resetZoom;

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

const multiplierText = (m) => String(Number(m.toPrecision(3)));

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
    // The multiplier, also typed: a slider lands on few round values.
    const shown = document.createElement("input");
    shown.className = "multiplier";
    shown.dataset.multiplier = String(group);
    shown.inputMode = "decimal";
    shown.value = multiplierText(doc.multipliers[group] ?? 1);
    shown.setAttribute("aria-label", `Multiplier of ${label}, typed`);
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
    const heading = (c) => (c === "RiverMile" && si() ? "River km" : c);
    const rows = [`<thead><tr>${COLUMNS.map((c) => `<th>${heading(c)}</th>`).join("")}</tr></thead><tbody>`];
    for (let i = 0; i < p.RiverMile.length; i++) {
      rows.push(`<tr><td>${shownMile(p.RiverMile[i]).toPrecision(6)}</td>${COLUMNS.slice(1).map((c) => `<td>${p[c][i].toPrecision(6)}</td>`).join("")}</tr>`);
    }
    t.innerHTML = rows.join("") + "</tbody>";
  }, 30);
}

function refresh() {
  const wasComparable = doc.comparable;
  compute();
  if (doc.comparable !== wasComparable) renderCompared();
  draw();
  renderFit();
  renderProfileTable();
  showChecks();
  $("title").textContent = `${doc.name} — ${doc.inputs.get("RunTitle")}`;
}

function render() {
  renderGrid();
  renderSliders();
  calibration?.render();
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
  const input = e.target;
  if (!(input instanceof HTMLInputElement)) return;
  lastCell = { row: Number(input.dataset.row), col: Number(input.dataset.col) };
  input.dataset.before = input.value;
  // The stored number itself: in SI the text shown is a rounding of it.
  const v = doc.inputs.get(input.dataset.name, Number(input.dataset.layer), Number(input.dataset.index));
  if (typeof v === "number") input.dataset.beforeValue = String(v);
  else delete input.dataset.beforeValue;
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
    // Back to the inputs as they were when the cell was entered, every bit
    // of them, with whatever a rule stored beside the value.
    input.value = input.dataset.before ?? input.value;
    input.classList.remove("refused");
    const before = input.dataset.beforeSnapshot;
    if (before !== undefined && before !== snapshot()) {
      const inputs = q.read(before);
      doc.inputs.close();
      doc.inputs = inputs;
    }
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
      try { store(cell, parsed.value); stored++; } catch (err) { refused.push(refusalText(err.message, parsed)); }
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
  // The button takes the focus when clicked: the reach is that of the cell
  // last in it.
  const fromRow = lastCell ? lastCell.row : 0;
  const source = grid.querySelector(`input[data-row="${fromRow}"][data-col="${col}"]`);
  if (!source) return;
  const before = snapshot();
  const value = doc.inputs.get(source.dataset.name, Number(source.dataset.layer), Number(source.dataset.index));
  try {
    // Every index up to the last reach, the upstream boundary's too, as the
    // reach screen copies a row.
    for (let r = 0; r <= count("ReachCount"); r++) doc.inputs.set(source.dataset.name, Number(source.dataset.layer), r, value);
  } catch (err) {
    restore(before);
    status(err.message, "error");
    return;
  }
  doc.undo.push(before);
  doc.redo.length = 0;
  render();
  focusCell(fromRow, col);
  status(`${source.dataset.name} of reach ${fromRow + 1} copied to every reach`);
});

document.querySelector(".tabs").addEventListener("click", (e) => {
  const b = e.target.closest("button");
  if (!b) return;
  screen = b.dataset.screen;
  // The bed observations are per mass of bed solids, so at complexity 3
  // they need the upstream bed solids first.
  if (screen === "observed" && cx() === 3 && !(doc.inputs.get("SolidsConcentration", 2, 1) > 0)) {
    status("Error: Must Set Upstream Parameters Prior to Observations", "error");
    screen = "upstream";
  }
  renderGrid();
  focusCell(0, 1);
});

$("sliders").addEventListener("input", (e) => {
  const range = e.target;
  if (!(range instanceof HTMLInputElement) || !range.dataset.group) return;
  const t0 = e.timeStamp || performance.now();
  const m = 10 ** Number(range.value);
  doc.multipliers[range.dataset.group] = m;
  range.nextElementSibling.value = multiplierText(m);
  refresh();
  measure(t0);
});
$("sliders").addEventListener("change", (e) => {
  const t = e.target;
  if (t.dataset?.multiplier) {
    const m = Number(t.value.trim());
    if (!(NUMBER.test(t.value.trim()) && m >= 0.1 && m <= 10)) {
      status("A multiplier lies between 0.1 and 10", "error");
      t.value = multiplierText(doc.multipliers[t.dataset.multiplier] ?? 1);
      return;
    }
    doc.multipliers[t.dataset.multiplier] = m;
    t.previousElementSibling.value = String(Math.log10(m));
  } else if (t.dataset?.setGroup) {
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
$("profile").addEventListener("change", (e) => { profileKey = e.target.value; graph.view = null; $("zoom-reset").disabled = true; draw(); });

const canvas = $("graph");
const pointer = (e) => {
  const rect = canvas.getBoundingClientRect();
  return [e.clientX - rect.left, e.clientY - rect.top];
};
const inPlot = (x, y) => graph.X && x >= graph.left && x <= graph.w - graph.right && y >= graph.top && y <= graph.h - graph.bottom;
const clampToPlot = ([x, y]) => [Math.min(Math.max(x, graph.left), graph.w - graph.right),
  Math.min(Math.max(y, graph.top), graph.h - graph.bottom)];
let drag = null;
canvas.addEventListener("mousemove", (e) => {
  const [x] = pointer(e);
  graph.pointerX = x;
  if (graph.X) $("readout").textContent = readoutAt(x);
});
canvas.addEventListener("mouseleave", () => {
  graph.pointerX = null;
  $("readout").textContent = "";
});
canvas.addEventListener("mousedown", (e) => {
  const [x, y] = pointer(e);
  if (e.button !== 0 || !inPlot(x, y)) return;
  e.preventDefault();
  canvas.focus({ focusVisible: false, preventScroll: true });
  drag = { x, y };
});
window.addEventListener("mousemove", (e) => {
  if (!drag) return;
  const [x, y] = clampToPlot(pointer(e));
  const box = $("zoom-box");
  box.hidden = false;
  Object.assign(box.style, { left: `${Math.min(x, drag.x)}px`, top: `${Math.min(y, drag.y)}px`,
    width: `${Math.abs(x - drag.x)}px`, height: `${Math.abs(y - drag.y)}px` });
});
window.addEventListener("mouseup", (e) => {
  if (!drag) return;
  const [x, y] = clampToPlot(pointer(e));
  const from = drag;
  drag = null;
  $("zoom-box").hidden = true;
  // A click is no box.
  if (Math.abs(x - from.x) < 5 || Math.abs(y - from.y) < 5) return;
  const { invX, invY } = graph;
  zoomTo({ xl: invX(Math.min(x, from.x)), xr: invX(Math.max(x, from.x)),
    yb: invY(Math.max(y, from.y)), yt: invY(Math.min(y, from.y)) });
});
canvas.addEventListener("wheel", (e) => {
  const [x, y] = pointer(e);
  if (!inPlot(x, y)) return;
  e.preventDefault();
  const f = e.deltaY < 0 ? 0.8 : 1.25;
  const v = graph.shown, cx0 = graph.invX(x), cy0 = graph.invY(y);
  zoomTo({ xl: cx0 + (v.xl - cx0) * f, xr: cx0 + (v.xr - cx0) * f, yb: cy0 + (v.yb - cy0) * f, yt: cy0 + (v.yt - cy0) * f });
  $("readout").textContent = readoutAt(x);
}, { passive: false });
canvas.addEventListener("dblclick", resetZoom);
// From the keyboard: + and - zoom about the middle of the plot, 0 resets.
canvas.addEventListener("keydown", (e) => {
  if (!graph.X || e.ctrlKey || e.metaKey || e.altKey) return;
  if (e.key === "0") { e.preventDefault(); resetZoom(); return; }
  const f = e.key === "+" || e.key === "=" ? 0.8 : e.key === "-" ? 1.25 : 0;
  if (!f) return;
  e.preventDefault();
  const v = graph.shown, cx0 = (v.xl + v.xr) / 2, cy0 = (v.yb + v.yt) / 2;
  zoomTo({ xl: cx0 + (v.xl - cx0) * f, xr: cx0 + (v.xr - cx0) * f, yb: cy0 + (v.yb - cy0) * f, yt: cy0 + (v.yt - cy0) * f });
});
$("zoom-reset").addEventListener("click", resetZoom);

// The units shown: the tables, the graph, the readout, the profile table and
// the standards' miles change; the inputs do not.
function showUnits(miles) {
  $("units").value = units.system;
  $("standard-from").textContent = `From river ${mileWord()}`;
  $("standard-to").textContent = `To river ${mileWord()}`;
  showStandardMiles(miles);
}
$("units").addEventListener("change", (e) => {
  // The standards' miles as typed in the units shown until now.
  const miles = standards();
  units.system = e.target.value === "si" ? "si" : "us";
  try { localStorage.setItem("quelma3.units", units.system); } catch { /* no storage */ }
  graph.view = null;
  $("zoom-reset").disabled = true;
  $("readout").textContent = "";
  showUnits(miles);
  showAllocation(lastAllocation);
  const at = document.activeElement;
  const cell = at instanceof HTMLInputElement && grid.contains(at) ? [Number(at.dataset.row), Number(at.dataset.col)] : null;
  render();
  if (cell) focusCell(...cell);
  status(si() ? "Shown in SI units; the file keeps its own" : "Shown in the file's US units");
});
{
  // The fields hold their first text, read in the units of the page.
  const typed = standards();
  showUnits(typed);
}

// Other files on the graph.
$("compare").addEventListener("change", async (e) => {
  for (const file of [...e.target.files]) {
    if (!compareFile(new Uint8Array(await file.arrayBuffer()), file.name)) break;
  }
  e.target.value = "";
});
$("compared").addEventListener("click", (e) => {
  const b = e.target.closest("button[data-remove]");
  if (!b) return;
  doc.compared.splice(Number(b.dataset.remove), 1);
  renderCompared();
  refresh();
});
$("compare-clear").addEventListener("click", () => {
  doc.compared = [];
  renderCompared();
  refresh();
});
window.quelma3Page.compareFile = compareFile;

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
// The profiles as --run --csv writes them; with other files on the graph, as
// a multiple simulation of them writes them: a first column Set names the
// file of each row.
function profilesCsv() {
  const own = q.csv(doc.inputs, { multipliers: doc.multipliers });
  if (!doc.compared.length || !doc.comparable) return own;
  const quoted = (name) => `"${name.replace(/"/g, '""')}"`;
  const rowsOf = (name, text) => text.split("\n").slice(1).filter((l) => l).map((l) => `${quoted(name)},${l}\n`).join("");
  const others = doc.compared.map((f) => {
    const inputs = q.read(f.text);
    try { return rowsOf(f.name, q.csv(inputs)); } finally { inputs.close(); }
  });
  return `Set,${own.split("\n")[0]}\n${rowsOf(doc.name, own)}${others.join("")}`;
}
window.quelma3Page.profilesCsv = profilesCsv;
$("export-csv").addEventListener("click", () => {
  try {
    download(`${baseName()}.csv`, new Blob([q.textToBytes(profilesCsv())], { type: "text/csv" }));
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
  // Several files dropped at once: the first is opened, the others are
  // drawn beside it.
  const [file, ...others] = [...(e.dataTransfer?.files ?? [])];
  if (!file || !open(new Uint8Array(await file.arrayBuffer()), file.name)) return;
  for (const other of others) {
    if (!compareFile(new Uint8Array(await other.arrayBuffer()), other.name)) break;
  }
});

window.addEventListener("keydown", (e) => {
  if (!(e.ctrlKey || e.metaKey)) return;
  const k = e.key.toLowerCase();
  if (k === "z" && !e.shiftKey) { e.preventDefault(); undo(); }
  else if (k === "y" || (k === "z" && e.shiftKey)) { e.preventDefault(); redo(); }
});
window.addEventListener("resize", () => draw());

// Waste load allocation.
// The standards as typed, their miles in the file's unit. A mile field keeps
// the mile it was given (data-mile) while it shows that mile in other units.
function standards() {
  const list = [];
  for (let k = 1; k <= 3; k++) {
    const input = (f) => document.querySelector(`#standards input[data-standard="${k}"][data-field="${f}"]`);
    const mile = (f) => {
      const i = input(f);
      if (i.dataset.mile !== undefined && i.value === shownText("length", Number(i.dataset.mile))) return Number(i.dataset.mile);
      return fromShown("length", Number(i.value));
    };
    list.push({ value: Number(input("value").value), from: mile("from"), to: mile("to") });
  }
  return list;
}
// Shows the standards' miles `list` (as standards() gave them) in the units
// now shown.
function showStandardMiles(list) {
  for (const i of document.querySelectorAll('#standards input[data-field="from"], #standards input[data-field="to"]')) {
    const k = Number(i.dataset.standard);
    const mile = list[k - 1][i.dataset.field];
    if (!Number.isFinite(mile)) continue;
    i.dataset.mile = String(mile);
    i.value = shownText("length", mile);
  }
}

function allocateNow() {
  lastAllocation = null;
  showAllocation(null);
  const s = standards();
  if (s.some((x) => ![x.value, x.from, x.to].every(Number.isFinite) || x.value < 0)) {
    status("The standards and their miles must be numbers, the standards 0 or more", "error");
    return;
  }
  const margin = Number($("margin").value);
  if (!(margin >= 0 && margin < 100)) {
    status("The margin of safety must be at least 0 and below 100 %", "error");
    return;
  }
  try {
    lastAllocation = q.allocate(doc.inputs, s, { margin });
  } catch (e) {
    status(e.message, "error");
    return;
  }
  showAllocation(lastAllocation);
  status("Allowable concentrations computed");
  draw();
}

// The answers of the last allocation, shown again in other units; none for
// another river.
let lastAllocation = null;
function showAllocation(answers) {
  const t = $("allowable");
  t.replaceChildren();
  showLoads(answers?.summary);
  if (!answers) return;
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
    const at = `${mileWord()} ${shownMile(a.mile).toPrecision(6)}`;
    const binding = a.kind === "limited" ? `standard ${a.standard} at ${at}`
      : a.kind === "none meets it" ? `standard ${a.standard} exceeded at ${at} by ${a.excess.toPrecision(4)} even at 0` : "";
    for (const v of [name, a.discharge ? a.reach : "", a.discharge ? a.given : 1, allowed, binding]) tr.insertCell().textContent = v;
  }
}
// The allowable loads, as --allocate prints them: each discharge at its
// allowable concentration, the upstream boundary, the deposition and their
// total, in lb/day or kg/day as the units shown.
function showLoads(summary) {
  const t = $("loads");
  t.replaceChildren();
  const loads = summary?.loads;
  const note = $("loads-note");
  note.textContent = "";
  if (!loads?.discharges) {
    note.textContent = summary?.loadsProblem ? `No loads: ${summary.loadsProblem}` : "";
    return;
  }
  const unit = si() ? "kg/day" : "lb/day";
  const loadText = (l) => (!l ? "" : l.kind === "limited" ? (si() ? l.kgPerDay : l.lbPerDay).toPrecision(6)
    : l.kind === "no limit" ? "no limit" : "none");
  const head = t.createTHead().insertRow();
  for (const h of ["Source", "Flow", `Concentration (${loads.unit})`, `Load (${unit})`]) {
    const th = document.createElement("th"); th.textContent = h; head.append(th);
  }
  const body = t.createTBody();
  const row = (cells) => { const tr = body.insertRow(); for (const c of cells) tr.insertCell().textContent = c; };
  const flow = (kind, v) => `${si() ? Number(toShown(kind, v).toPrecision(6)) : v} ${unitName(kind)}`;
  for (const d of loads.discharges) {
    const c = d.allowable.kind === "limited" ? d.allowable.value.toPrecision(6) : d.allowable.kind;
    row([`Discharge ${d.discharge} ${d.name}`, flow("dischargeFlow", d.flowMgd), c, loadText(d.load)]);
  }
  row(["Upstream", flow("upstreamFlow", loads.upstream.flowCfs), String(loads.upstream.concentration), loadText(loads.upstream.load)]);
  row(["Atmospheric deposition", "", "", loadText(loads.deposition)]);
  row(["Total", "", "", loadText(loads.total)]);
  if (summary.fullStandards) {
    row(["Total at the full standards", "", "", loadText(summary.fullStandards.total)]);
    row([`Margin of safety (${summary.marginPercent} %)`, "", "", loadText(summary.margin.total)]);
  }
  row(["Every discharge at the common factor", "", "", loadText(loads.commonTotal)]);
  note.textContent = "Each allowable load assumes the other discharges as given; at their allowable loads together they may exceed a standard.";
}

$("allocate").addEventListener("click", allocateNow);
window.quelma3Page.allocateNow = allocateNow;
window.quelma3Page.standards = standards;

// Monte Carlo bands, computed in the worker, so the page never freezes;
// Cancel ends the worker at once.
let mcJob = null;
function stopJob(text) {
  mcJob?.abort();
  mcJob = null;
  $("mc-cancel").disabled = true;
  $("mc-start").disabled = false;
  if (text) status(text);
}
$("mc-start").addEventListener("click", async () => {
  const runs = Number($("mc-runs").value), cv = Number($("mc-cv").value), seed = Number($("mc-seed").value);
  const groups = [...doc.setGroups];
  if (!groups.length) { status("Tick the groups to vary beside their sliders", "error"); return; }
  if (!(Number.isInteger(runs) && runs >= 1 && runs <= 100000 && cv > 0 && Number.isInteger(seed) && seed >= 0)) {
    status("Runs must be 1 to 100000, the CV above 0 and the seed a whole number 0 or more", "error");
    return;
  }
  const job = new AbortController();
  mcJob = job;
  $("mc-cancel").disabled = false;
  $("mc-start").disabled = true;
  const progress = $("mc-progress");
  progress.max = runs;
  progress.value = 0;
  const river = doc.inputs;
  let bands;
  try {
    bands = await jobs.uncertainty(river, {
      runs, vary: Object.fromEntries(groups.map((g) => [g, cv])), seed, chunk: 100, signal: job.signal,
      multipliers: { ...doc.multipliers },
      onProgress: (done) => { progress.value = done; status(`Monte Carlo: ${done} of ${runs} runs`); },
    });
  } catch (e) {
    if (e.name !== "AbortError") { stopJob(); status(e.message, "error"); }
    return;
  }
  if (job !== mcJob) return;
  stopJob();
  // Bands of a river that has since been replaced would be drawn on another.
  if (river !== doc.inputs) { status("Another river was opened: its bands were not drawn", "error"); return; }
  doc.bands = bands;
  status(`Monte Carlo: ${runs} runs done`);
  draw();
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
calibration = setUpCalibration({ q, jobs, doc, status, render, snapshot, complexity: cx });
const first = Object.keys(EXAMPLES)[0];
open(EXAMPLES[first], first);
document.body.dataset.ready = "true";
