// The page in a real browser (Debian's chromium, headless): open an example,
// edit a reach's velocity by typing and see the curve move to the command
// line's numbers; paste a block of cells and undo it; a damaged file's
// message; save and compare bytes; SI units shown and typed, the file kept
// whole; zoom and the readout under the pointer; two files on one graph;
// sensitivity sets from the sliders' river; no request after the page has
// loaded.
// Then the key-to-picture latency on a 40-reach river (printed, not judged).
// Usage: node browser_test.mjs DIST_DIR QUELMA3_BINARY SOURCE_DIR
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { launch } from "./chromium.mjs";

const [dist, binary, source] = process.argv.slice(2);

// The page served by a web server (python3 -m http.server, on a port the
// system picks): it loads its files from there and nothing after, and its
// worker starts there too, for a calibration and for bands.
async function fromAWebServer(tab, requests) {
  const server = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dist],
    { stdio: ["ignore", "pipe", "pipe"] });
  try {
    const port = await new Promise((resolve, reject) => {
      let said = "";
      server.stdout.on("data", (d) => { said += d; const m = said.match(/ port (\d+)/); if (m) resolve(Number(m[1])); });
      server.on("error", reject);
      server.on("exit", (code) => reject(new Error(`python3 -m http.server ended (${code})`)));
      setTimeout(() => reject(new Error("python3 -m http.server did not start")), 30000);
    });
    const origin = `http://127.0.0.1:${port}`;
    const first = requests.length;
    await tab.send("Page.navigate", { url: `${origin}/index.html` });
    await tab.waitFor("location.protocol === 'http:' && document.body?.dataset.ready === 'true'");
    const loaded = requests.length;
    assert.ok(loaded > first, "the page's files came from the server");
    assert.deepEqual(requests.slice(first).filter((u) => !u.startsWith(`${origin}/`)), [], "only the server's files");
    await tab.evaluate(`for (const box of document.querySelectorAll('#cal-groups input')) {
      box.checked = box.dataset.calGroup === '4';
      box.dispatchEvent(new Event('change', { bubbles: true }));
    }
    document.getElementById('cal-start').click()`);
    await tab.waitFor("/Calibrated in|error/.test(document.getElementById('status').textContent + document.getElementById('status').className)", 60000);
    assert.match(await tab.evaluate("document.getElementById('status').textContent"), /^Calibrated in/);
    assert.deepEqual(await tab.evaluate("quelma3Page.calibration.multipliers"),
      await tab.evaluate(`quelma3.calibrateNow(quelma3.read(${JSON.stringify(readFileSync(join(source, "examples/alder_creek.qm3"), "latin1"))}), [4]).multipliers`));
    await tab.evaluate(`const box = document.querySelector('#sliders input[data-set-group="1"]');
      box.checked = true;
      box.dispatchEvent(new Event('change', { bubbles: true }));
      document.getElementById('mc-runs').value = '300';
      document.getElementById('mc-start').click()`);
    await tab.waitFor("/300 runs done|error/.test(document.getElementById('status').textContent + document.getElementById('status').className)");
    assert.match(await tab.evaluate("document.getElementById('status').textContent"), /Monte Carlo: 300 runs done/);
    assert.deepEqual(requests.slice(loaded).filter((u) => !u.startsWith("blob:")), [], "no request after loading");
  } finally {
    server.kill();
  }
}

// Automatic calibration on the page, in its worker: one of every group
// cancelled while it runs (the page answering meanwhile), then 4, 7 and 9
// to the end, applied to the inputs and undone; the multipliers equal the
// command line's to the digits it prints (see engine_test.mjs for why not
// to the last bit) and the main thread's engine's bit for bit.
async function calibrationInTheWorker(tab, example) {
  const status = () => tab.evaluate("document.getElementById('status').textContent");
  await tab.evaluate("document.getElementById('example').value = 'alder_creek.qm3'; document.getElementById('example').dispatchEvent(new Event('change'))");
  const original = await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)");
  assert.equal(original, example);
  const tick = (groups) => tab.evaluate(`for (const box of document.querySelectorAll('#cal-groups input')) {
    box.checked = ${JSON.stringify(groups)}.includes(Number(box.dataset.calGroup));
    box.dispatchEvent(new Event('change', { bubbles: true }));
  }`);
  assert.equal(await tab.evaluate("document.querySelectorAll('#cal-groups input').length"), 14, "every group of complexity 3");
  const undoDepth = await tab.evaluate("quelma3Page.doc.undo.length");

  await tick([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]);
  await tab.evaluate("document.getElementById('cal-start').click()");
  await tab.waitFor("/Calibrating: [1-9]/.test(document.getElementById('status').textContent)");
  const runsNow = async () => Number((await status()).match(/Calibrating: (\d+)/)?.[1]);
  const first = await runsNow();
  // The page's own thread keeps answering and showing the worker's progress.
  await tab.waitFor(`/Calibrating: (\\d+)/.test(document.getElementById('status').textContent) &&
    Number(document.getElementById('status').textContent.match(/Calibrating: (\\d+)/)[1]) > ${first}`);
  assert.equal(await tab.evaluate("document.getElementById('cal-progress').hasAttribute('value')"), false, "the bar moves while it runs");
  assert.equal(await tab.evaluate("document.getElementById('cal-start').disabled"), true);
  await tab.evaluate("document.getElementById('cal-cancel').click()");
  assert.equal(await status(), "Calibration cancelled");
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await status(), "Calibration cancelled", "the worker is gone: no progress after Cancel");
  assert.equal(await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)"), original, "a cancelled calibration changes nothing");
  assert.equal(await tab.evaluate("quelma3Page.doc.undo.length"), undoDepth);
  assert.equal(await tab.evaluate("document.getElementById('cal-start').disabled"), false);

  // The call of window.quelma3, stopped by its signal.
  assert.equal(await tab.evaluate(`(async () => {
    const stop = new AbortController();
    try {
      await quelma3.calibrate(quelma3Page.doc.inputs, [1, 4, 7, 9, 11], { signal: stop.signal, onProgress: () => stop.abort() });
      return "finished";
    } catch (e) { return e.name; }
  })()`), "AbortError");

  // To the end, with a seed of its own.
  const seed = 7;
  await tick([4, 7, 9]);
  await tab.evaluate(`document.getElementById('cal-seed').value = '${seed}'; document.getElementById('cal-start').click()`);
  await tab.waitFor("/Calibrated in|error/.test(document.getElementById('status').textContent + document.getElementById('status').className)", 60000);
  assert.match(await status(), /^Calibrated in [0-9.]+ s: the multipliers were applied/);
  const found = await tab.evaluate("quelma3Page.calibration");
  assert.deepEqual(found.groups, [4, 7, 9]);
  assert.equal(found.seed, seed);
  const cli = execFileSync(binary, ["--run", join(source, "examples/alder_creek.qm3"), "--calibrate", "4,7,9", "--seed", String(seed)],
    { encoding: "latin1", env: plainMath });
  const printed = [...cli.matchAll(/^ +(\d+)  .{40}\s+([0-9.e+-]+)$/gm)].map(([, , v]) => Number(v));
  assert.equal(printed.length, 3);
  found.multipliers.forEach((m, i) => assert.equal(Number(m.toPrecision(7)), printed[i], `multiplier ${i}: ${m}, command line ${printed[i]}`));
  const shown = await tab.evaluate("Array.from(document.querySelectorAll('#cal-result tbody tr'), (r) => Number(r.cells[2].textContent))");
  assert.deepEqual(shown, printed, "the table shows the command line's digits");
  // The engine on the page's own thread finds the same bits: the river
  // travelled to the worker whole.
  const here = await tab.evaluate(`quelma3.calibrateNow(quelma3.read(${JSON.stringify(original)}), [4, 7, 9], { seed: ${seed} }).multipliers`);
  assert.deepEqual(found.multipliers, here);
  // Applied as the program applies them (each group's inputs multiplied),
  // as one step that Undo takes back and Redo gives again.
  assert.ok(await tab.evaluate(`(() => {
    const mine = quelma3.read(${JSON.stringify(original)});
    quelma3.applyMultipliers(mine, [4, 7, 9], quelma3Page.calibration.multipliers);
    return JSON.stringify(quelma3.travel(mine)) === JSON.stringify(quelma3.travel(quelma3Page.doc.inputs));
  })()`), "the calibrated inputs");
  const calibrated = await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)");
  assert.notEqual(calibrated, original);
  await tab.key("z", { code: "KeyZ", modifiers: 2 });
  assert.equal(await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)"), original, "undone");
  await tab.key("y", { code: "KeyY", modifiers: 2 });
  assert.equal(await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)"), calibrated, "redone");

  // A river changed while it is calibrated does not get the multipliers of
  // the river it was.
  await tick([4]);
  const depth = await tab.evaluate("quelma3Page.doc.undo.length");
  await tab.evaluate("document.getElementById('cal-start').click(); quelma3Page.doc.inputs.set('Velocity', 0, 1, 0.9)");
  const edited = await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)");
  await tab.waitFor("!document.getElementById('cal-start').disabled");
  assert.equal(await status(), "The river changed while it was calibrated: the multipliers were not applied");
  assert.equal(await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)"), edited);
  assert.equal(await tab.evaluate("quelma3Page.doc.undo.length"), depth);

  // The time of a calibration in the worker, its start included (printed,
  // not judged).
  const times = await tab.evaluate(`(async () => {
    const river = quelma3.read(${JSON.stringify(original)}), times = [];
    for (let k = 0; k < 5; k++) {
      const t = performance.now();
      await quelma3.calibrate(river, [4, 7, 9], { seed: ${seed} });
      times.push(performance.now() - t);
    }
    return times.sort((a, b) => a - b);
  })()`);
  console.log(`calibration of alder_creek, groups 4, 7, 9, in the worker: median ${times[2].toFixed(0)} ms, range ${times[0].toFixed(0)}-${times[4].toFixed(0)} ms`);
}

const scratch = mkdtempSync(join(tmpdir(), "quelma3-page-"));
const plainMath = { ...process.env, GLIBC_TUNABLES: "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX2_Usable,-FMA_Usable" };
// A CSV text as rows of {column: text}; quoted fields may hold commas.
function parseCsv(text) {
  const split = (line) => [...line.matchAll(/("([^"]|"")*"|[^,]*)(,|$)/g)].slice(0, -1)
    .map((m) => (m[1].startsWith('"') ? m[1].slice(1, -1).replace(/""/g, '"') : m[1]));
  const [head, ...lines] = text.trim().split(/\r?\n/);
  const names = split(head);
  return lines.map((l) => Object.fromEntries(split(l).map((v, i) => [names[i], v])));
}
// The distance of two doubles in units in the last place: glibc's expm1 and
// log1p differ from emscripten's in the last bit now and then.
const ulpsApart = (a, b) => {
  const i = new BigInt64Array(new Float64Array([a, b]).buffer);
  const key = (x) => (x < 0n ? -(x & 0x7fffffffffffffffn) : x);
  const d = key(i[0]) - key(i[1]);
  return Number(d < 0n ? -d : d);
};
const tab = await launch();
const problems = [];
const requests = [];
tab.on("Runtime.exceptionThrown", (p) => problems.push(p.exceptionDetails.exception?.description ?? p.exceptionDetails.text));
tab.on("Log.entryAdded", (p) => { if (p.entry.level === "error") problems.push(p.entry.text); });
tab.on("Network.requestWillBeSent", (p) => requests.push(p.request.url));
await tab.send("Log.enable");
await tab.send("Network.enable");
await tab.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: scratch }).catch(() => {});

try {
  const url = pathToFileURL(join(dist, "index.html")).href;
  await tab.send("Page.navigate", { url });
  await tab.waitFor("document.body?.dataset.ready === 'true'");
  const loaded = requests.length;
  const status = () => tab.evaluate("document.getElementById('status').textContent");
  assert.match(await status(), /Opened alder_creek\.qm3/);
  const example = readFileSync(join(source, "examples/alder_creek.qm3"), "latin1");

  // The velocity of reach 3, typed into its cell.
  await tab.evaluate("document.querySelector('[data-screen=reaches]').click()");
  const cell = "document.querySelector('input[data-name=Velocity][data-index=\"3\"]')";
  const pixels = () => tab.evaluate("document.getElementById('graph').toDataURL()");
  const before = { picture: await pixels(), total: await tab.evaluate("Array.from(quelma3Page.doc.profiles.TotalWater)") };
  await tab.evaluate(`${cell}.focus(), ${cell}.select()`);
  await tab.type("0.35");
  await tab.key("Enter");
  assert.equal(await tab.evaluate("quelma3Page.doc.inputs.get('Velocity', 0, 3)"), 0.35);
  const after = await tab.evaluate("Array.from(quelma3Page.doc.profiles.TotalWater)");
  assert.notDeepEqual(after, before.total, "the profile moves");
  assert.notEqual(await pixels(), before.picture, "the picture moves");
  // The same river on the command line gives the same numbers.
  const edited = join(scratch, "edited.qm3");
  writeFileSync(edited, await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)"), "latin1");
  const csv = execFileSync(binary, ["--run", edited, "--csv", "-"], { encoding: "latin1", env: plainMath });
  const cli = csv.trim().split(/\r?\n/).slice(1).map((l) => Number(l.split(",")[1]));
  assert.equal(after.length, cli.length);
  after.forEach((v, i) => assert.ok(Object.is(v, cli[i]), `TotalWater[${i}]: page ${v}, command line ${cli[i]}`));
  // The cell shows what is stored; the keyboard moved the cursor down.
  assert.equal(await tab.evaluate("document.activeElement.dataset.index"), "4");

  // A value the screens refuse: a letter in a number cell.
  await tab.evaluate(`${cell}.focus(), ${cell}.select()`);
  await tab.type("fast");
  await tab.key("Enter");
  assert.match(await status(), /"fast" is not a number/);
  assert.equal(await tab.evaluate("quelma3Page.doc.inputs.get('Velocity', 0, 3)"), 0.35);
  await tab.key("Escape");

  // A block pasted from a spreadsheet (two reaches, two columns), then undone.
  const lengthCell = "document.querySelector('input[data-name=ReachLength][data-index=\"1\"]')";
  const saved = await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)");
  await tab.evaluate(`(() => {
    const dt = new DataTransfer();
    dt.setData('text/plain', '2.5\\t1.1\\r\\n3.5\\t0.9\\r\\n');
    ${lengthCell}.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  })()`);
  const got = await tab.evaluate("[1, 2].map((r) => [quelma3Page.doc.inputs.get('ReachLength', 0, r), quelma3Page.doc.inputs.get('Depth', 1, r)])");
  assert.deepEqual(got, [[2.5, 1.1], [3.5, 0.9]]);
  assert.match(await status(), /4 cells pasted/);
  await tab.key("z", { code: "KeyZ", modifiers: 2 /* Ctrl */ });
  assert.equal(await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)"), saved, "undo takes the paste back whole");
  await tab.key("y", { code: "KeyY", modifiers: 2 });
  assert.equal(await tab.evaluate("quelma3Page.doc.inputs.get('ReachLength', 0, 2)"), 3.5, "redo");

  // "copy to all", clicked, copies the value of the reach the cursor was in
  // to every reach and the upstream boundary's index, as the reach screen's
  // Alt-R; one undo takes it back.
  const beforeCopy = await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)");
  await tab.evaluate(`${cell}.focus()`);
  const copyButton = await tab.evaluate(`(() => { const th = ${cell}.closest('table').tHead.rows[0].cells[${cell}.parentElement.cellIndex];
    const b = th.querySelector('.copy-all'); b.scrollIntoView(); const r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
  await tab.mouse("mousePressed", ...copyButton);
  await tab.mouse("mouseReleased", ...copyButton);
  assert.match(await status(), /^Velocity of reach 3 copied to every reach$/);
  const reaches = await tab.evaluate("quelma3Page.doc.inputs.get('ReachCount')");
  const copied = await tab.evaluate(`Array.from({ length: ${reaches} + 1 }, (_, r) => quelma3Page.doc.inputs.get('Velocity', 0, r))`);
  assert.deepEqual(copied, Array(reaches + 1).fill(0.35));
  await tab.key("z", { code: "KeyZ", modifiers: 2 });
  assert.equal(await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)"), beforeCopy, "one undo");
  // With another river opened no cell has the cursor: reach 1 is copied,
  // not the reach the cursor was in on the river before.
  await tab.evaluate(`${cell}.focus()`);
  await tab.evaluate("document.getElementById('example').value = 'cedar_river.qm3'; document.getElementById('example').dispatchEvent(new Event('change'))");
  const cedarButton = await tab.evaluate(`(() => { const th = ${cell}.closest('table').tHead.rows[0].cells[${cell}.parentElement.cellIndex];
    const b = th.querySelector('.copy-all'); b.scrollIntoView(); const r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
  await tab.mouse("mousePressed", ...cedarButton);
  await tab.mouse("mouseReleased", ...cedarButton);
  assert.match(await status(), /^Velocity of reach 1 copied to every reach$/);
  const cedarText = readFileSync(join(source, "examples/cedar_river.qm3"), "latin1");
  const firstVelocity = await tab.evaluate(`quelma3.read(${JSON.stringify(cedarText)}).get('Velocity', 0, 1)`);
  const cedarReaches = await tab.evaluate("quelma3Page.doc.inputs.get('ReachCount')");
  assert.deepEqual(await tab.evaluate(`Array.from({ length: ${cedarReaches} + 1 }, (_, r) => quelma3Page.doc.inputs.get('Velocity', 0, r))`),
    Array(cedarReaches + 1).fill(firstVelocity));
  await tab.evaluate("document.getElementById('example').value = 'alder_creek.qm3'; document.getElementById('example').dispatchEvent(new Event('change'))");

  // A damaged file, opened with the file picker: the program's message, and
  // the river on the page stays as it was.
  const lines = example.split("\r\n");
  lines[6] = "12x4";
  const damaged = join(scratch, "damaged.qm3");
  writeFileSync(damaged, lines.join("\r\n"), "latin1");
  const { root } = await tab.send("DOM.getDocument");
  const { nodeId } = await tab.send("DOM.querySelector", { nodeId: root.nodeId, selector: "#open" });
  const title = await tab.evaluate("quelma3Page.doc.inputs.get('RunTitle')");
  const kept = await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)");
  await tab.send("DOM.setFileInputFiles", { nodeId, files: [damaged] });
  await tab.waitFor("/File error/.test(document.getElementById('status').textContent)");
  assert.match(await status(), /^damaged\.qm3: File error 106 \(invalid numeric format\) at line 7\b/);
  assert.equal(await tab.evaluate("document.getElementById('status').className"), "error");
  assert.equal(await tab.evaluate("quelma3Page.doc.inputs.get('RunTitle')"), title);
  assert.equal(await tab.evaluate("quelma3.write(quelma3Page.doc.inputs)"), kept);

  // Save: the file as the program writes it, byte for byte.
  await tab.evaluate("document.getElementById('example').value = 'cedar_river.qm3'; document.getElementById('example').dispatchEvent(new Event('change'))");
  await tab.evaluate("document.getElementById('save').click()");
  const savedFile = join(scratch, "cedar_river.qm3");
  for (let i = 0; i < 100 && !existsSync(savedFile); i++) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 200));
  assert.ok(readFileSync(savedFile).equals(readFileSync(join(source, "examples/cedar_river.qm3"))), "saved byte for byte");

  // Units. SI changes what the page shows; a value typed in SI is stored as
  // the file's value converted, and shows again as typed.
  const pick = (id, value) => tab.evaluate(`(() => { const s = document.getElementById(${JSON.stringify(id)}); s.value = ${JSON.stringify(value)}; s.dispatchEvent(new Event('change')); })()`);
  const openExample = (name) => pick("example", name);
  const stored = (name, layer, index) => tab.evaluate(`quelma3Page.doc.inputs.get(${JSON.stringify(name)}, ${layer}, ${index})`);
  const cellOf = (name, layer, index) => `document.querySelector('input[data-name=${name}][data-layer="${layer}"][data-index="${index}"]')`;
  async function typeInto(screen, name, layer, index, text) {
    await tab.evaluate(`document.querySelector('[data-screen=${screen}]').click()`);
    await tab.evaluate(`${cellOf(name, layer, index)}.focus(), ${cellOf(name, layer, index)}.select()`);
    await tab.type(text);
    await tab.key("Enter");
  }
  await openExample("cedar_river.qm3");
  // The standards' stretches typed in miles are the same stretches in km.
  const standardField = (f) => `document.querySelector('#standards input[data-standard="1"][data-field="${f}"]')`;
  const setStandard = (value, from, to) => tab.evaluate(`${standardField("value")}.value = "${value}"; ${standardField("from")}.value = "${from}"; ${standardField("to")}.value = "${to}"`);
  const allowed = () => tab.evaluate("(quelma3Page.allocateNow(), Array.from(document.querySelectorAll('#allowable tbody tr'), (r) => [r.cells[3].textContent, r.cells[4].textContent]))");
  await setStandard(1, 40, 10);
  const inMiles = await allowed();
  await pick("units", "si");
  assert.deepEqual(await tab.evaluate(`[${standardField("from")}.value, ${standardField("to")}.value]`), ["64.37376", "16.09344"]);
  const inKm = await allowed();
  assert.deepEqual(inKm.map(([v]) => v), inMiles.map(([v]) => v), "the same allowable concentrations");
  assert.ok(inMiles.some(([, b]) => / at mile /.test(b)), "a binding standard");
  inKm.forEach(([, b], i) => assert.equal(/ at km /.test(b), / at mile /.test(inMiles[i][1]), `binding mile in km: ${b}`));
  assert.deepEqual(await tab.evaluate("quelma3Page.standards()"), [{ value: 1, from: 40, to: 10 }, { value: 0, from: 0, to: 0 }, { value: 0, from: 0, to: 0 }]);
  await setStandard(0, 0, 0);
  await tab.evaluate("document.querySelector('[data-screen=reaches]').click()");
  assert.ok((await tab.evaluate("document.querySelector('#grid th:nth-child(2)').textContent")).startsWith("Length (km)"));
  const firstDischarge = await stored("DischargeReach", 0, 1);
  const M3S_PER_MGD = 3.785411784e6 / 1000 / 86400;
  for (const [screen, name, layer, index, typed, perFileUnit] of [
    ["reaches", "Velocity", 0, 2, "0.1", 0.3048],
    ["reaches", "ReachLength", 0, 3, "4.2", 1.609344],
    ["reaches", "Depth", 1, 1, "0.9", 0.3048],
    ["upstream", "Flow", 0, 0, "1.5", 0.028316846592],
    ["upstream", "UpstreamRiverMile", 0, 0, "60.3", 1.609344],
    ["discharges", "Flow", 0, firstDischarge, "0.07", M3S_PER_MGD],
    ["observed", "ObservedData", 0, 1, "51.2", 1.609344],
  ]) {
    await typeInto(screen, name, layer, index, typed);
    assert.equal(await stored(name, layer, index), Number(typed) / perFileUnit, `${name} typed in SI`);
    assert.equal(await tab.evaluate(`${cellOf(name, layer, index)}.value`), typed, `${name} shows as typed`);
  }
  // Saved and opened again (the file keeps 15 digits), they still show as typed.
  await tab.evaluate("quelma3Page.open(quelma3.write(quelma3Page.doc.inputs), 'cedar_river.qm3')");
  for (const [screen, name, layer, index, typed] of [["reaches", "Velocity", 0, 2, "0.1"], ["upstream", "Flow", 0, 0, "1.5"],
    ["discharges", "Flow", 0, firstDischarge, "0.07"]]) {
    await tab.evaluate(`document.querySelector('[data-screen=${screen}]').click()`);
    assert.equal(await tab.evaluate(`${cellOf(name, layer, index)}.value`), typed, `${name} after saving`);
  }
  // A deposition per mile shows per km.
  await tab.evaluate("document.querySelector('[data-screen=reaches]').click()");
  const deposition = await stored("AtmosphericDeposition", 0, 1);
  assert.equal(Number(await tab.evaluate(`${cellOf("AtmosphericDeposition", 0, 1)}.value`)), Number((deposition / 1.609344).toPrecision(12)));
  // A refused value: the check's own message, about the file's value.
  const velocity = await stored("Velocity", 0, 2);
  await typeInto("reaches", "Velocity", 0, 2, "-0.3048");
  assert.match(await status(), /^Velocity must be a postive value \(-1 fps in the file's units\)$/);
  assert.equal(await stored("Velocity", 0, 2), velocity);
  await tab.key("Escape");
  assert.equal(await stored("Velocity", 0, 2), velocity, "Escape gives the cell back its value");

  await pick("units", "us");

  // Observations typed on the page: the particulate columns the observed-data
  // screen derives (water: total minus dissolved; bed: per mass of bed
  // solids, ug/mg for ug/L). Esc takes the derived values back too.
  await openExample("cedar_river.qm3");
  const solids = await stored("SolidsConcentration", 2, 1);
  const row = 50;
  for (const [column, value] of [[1, "10"], [3, "4"], [2, "5"], [4, "1"]]) await typeInto("observed", "ObservedData", column, row, value);
  assert.equal(await stored("ObservedData", 5, row), 6);
  assert.equal(await stored("ObservedData", 6, row), 4 / solids);
  await tab.evaluate(`${cellOf("ObservedData", 1, row)}.focus(), ${cellOf("ObservedData", 1, row)}.select()`);
  await tab.type("99");
  assert.equal(await stored("ObservedData", 5, row), 95);
  await tab.key("Escape");
  assert.deepEqual([await stored("ObservedData", 1, row), await stored("ObservedData", 5, row)], [10, 6]);
  // A discharge given another reach takes its values there; the reach it
  // left keeps no flow (the engine adds every reach's flow) but its name.
  const [leftReach, flow1, effluent1, solids1, name1] = [await stored("DischargeReach", 0, 1), await stored("Flow", 0, 1),
    await stored("EffluentConcentration", 1, 1), await stored("SolidsConcentration", 1, 1), await stored("DischargerName", 0, 1)];
  assert.equal(leftReach, 1);
  await typeInto("discharges", "DischargeReach", 0, 1, "2");
  assert.deepEqual([await stored("Flow", 0, 2), await stored("EffluentConcentration", 1, 2), await stored("SolidsConcentration", 1, 2),
    await stored("DischargerName", 0, 2)], [flow1, effluent1, solids1, name1]);
  assert.deepEqual([await stored("Flow", 0, 1), await stored("EffluentConcentration", 1, 1), await stored("SolidsConcentration", 1, 1),
    await stored("DischargerName", 0, 1)], [0, 0, 0, name1]);
  const reachCount = await stored("ReachCount", 0, 0);
  await typeInto("discharges", "DischargeReach", 0, 1, String(reachCount + 1));
  assert.equal(await status(), "Each discharger must be associated with a reach");
  await tab.key("Escape");
  assert.equal(await stored("DischargeReach", 0, 1), 2);
  await tab.key("z", { code: "KeyZ", modifiers: 2 });
  assert.deepEqual([await stored("DischargeReach", 0, 1), await stored("Flow", 0, 1)], [1, flow1], "one undo moves it back");
  // New concentration units on the run information screen: the stored
  // concentrations keep their meaning; units the screen does not know are
  // refused with its message and change nothing.
  const reach1 = await stored("DischargeReach", 0, 1);
  const concentrations = async () => [await stored("TotalConcentration", 1, 0), await stored("EffluentConcentration", 1, reach1),
    await stored("AtmosphericDeposition", 0, 1), await stored("ObservedData", 1, row), await stored("ObservedData", 2, row)];
  const inUg = await concentrations();
  await typeInto("run", "ConcentrationUnits", 0, 0, "mg/L");
  assert.equal(await stored("UnitsFactor", 0, 0), 1000);
  assert.deepEqual(await concentrations(), inUg.map((v) => v * (1000 / 1000000)));
  const [, , , , bed] = await concentrations();
  assert.equal(await stored("ObservedData", 6, row), (bed - await stored("ObservedData", 4, row)) * 1000 / solids);
  const inMg = await concentrations();
  await typeInto("run", "ConcentrationUnits", 0, 0, "kg/L");
  assert.equal(await status(), "Pollutant Units are mg/L or ug/L or ng/L or pg/L");
  await tab.key("Escape");
  assert.deepEqual([await stored("ConcentrationUnits", 0, 0), await stored("UnitsFactor", 0, 0)], ["mg/L", 1000]);
  assert.deepEqual(await concentrations(), inMg);
  await pick("units", "si");

  // A file saved without edits is the file, whatever the units shown, the
  // cells visited, typed over with their own text or left with Escape.
  const saveBytes = async (name) => {
    const file = join(scratch, name);
    rmSync(file, { force: true });
    await tab.evaluate("document.getElementById('save').click()");
    for (let i = 0; i < 100 && !existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => setTimeout(r, 200));
    return readFileSync(file);
  };
  await openExample("cedar_river.qm3");
  for (const screen of ["run", "upstream", "discharges", "reaches", "observed"]) {
    await tab.evaluate(`document.querySelector('[data-screen=${screen}]').click()`);
  }
  for (const [screen, name, layer, index] of [["reaches", "Velocity", 0, 1], ["reaches", "ReachLength", 0, 2],
    ["upstream", "Flow", 0, 0], ["discharges", "Flow", 0, firstDischarge]]) {
    await tab.evaluate(`document.querySelector('[data-screen=${screen}]').click()`);
    await typeInto(screen, name, layer, index, await tab.evaluate(`${cellOf(name, layer, index)}.value`));
  }
  await tab.evaluate("document.querySelector('[data-screen=reaches]').click()");
  await tab.evaluate(`${cellOf("Velocity", 0, 3)}.focus(), ${cellOf("Velocity", 0, 3)}.select()`);
  await tab.type("9");
  await tab.key("Escape");
  assert.ok((await saveBytes("cedar_river.qm3")).equals(readFileSync(join(source, "examples/cedar_river.qm3"))), "saved in SI, byte for byte");
  assert.equal(await tab.evaluate("quelma3Page.doc.undo.length"), 0, "nothing to undo");

  // Zoom, on the graph in km: a box dragged, then the readout under the
  // pointer names the point drawn there, in the zoomed scales.
  await tab.evaluate("document.getElementById('graph').scrollIntoView()");
  const box = await tab.evaluate("(() => { const r = document.getElementById('graph').getBoundingClientRect(); const g = quelma3Page.graph; return { x: r.left, y: r.top, left: g.left, top: g.top, pw: g.pw, ph: g.ph, full: g.shown, ticks: g.xTicks }; })()");
  // Whole pixels, as a pointer gives them, and where they fall on the plot.
  const at = (fx, fy) => [Math.round(box.x + box.left + fx * box.pw), Math.round(box.y + box.top + fy * box.ph)];
  const onPlot = ([px, py]) => [(px - box.x - box.left) / box.pw, (py - box.y - box.top) / box.ph];
  const [corner, far] = [at(0.3, 0.1), at(0.6, 0.9)];
  await tab.mouse("mousePressed", ...corner);
  await tab.mouse("mouseMoved", ...at(0.45, 0.5), { buttons: 1 });
  await tab.mouse("mouseReleased", ...far);
  const zoomed = await tab.evaluate("quelma3Page.graph.shown");
  const { full } = box;
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(b)), `${what}: ${a} against ${b}`);
  near(zoomed.xl, full.xl + onPlot(corner)[0] * (full.xr - full.xl), "left edge");
  near(zoomed.xr, full.xl + onPlot(far)[0] * (full.xr - full.xl), "right edge");
  near(zoomed.yt, full.yt - onPlot(corner)[1] * (full.yt - full.yb), "top edge");
  near(zoomed.yb, full.yt - onPlot(far)[1] * (full.yt - full.yb), "bottom edge");
  const ticks = await tab.evaluate("quelma3Page.graph.xTicks");
  assert.ok(ticks.length >= 3 && ticks.every((t) => t <= zoomed.xl && t >= zoomed.xr), `relabelled: ${ticks}`);
  assert.notDeepEqual(ticks, box.ticks);
  const km = (await tab.evaluate("Array.from(quelma3Page.doc.profiles.RiverMile)")).map((m) => m * 1.609344);
  const total = await tab.evaluate("Array.from(quelma3Page.doc.profiles.TotalWater)");
  const middle = (zoomed.xl + zoomed.xr) / 2;
  let point = -1;
  km.forEach((x, i) => {
    const alone = km[i - 1] !== x && km[i + 1] !== x;
    if (alone && (point < 0 || Math.abs(x - middle) < Math.abs(km[point] - middle))) point = i;
  });
  const pointer = at((km[point] - zoomed.xl) / (zoomed.xr - zoomed.xl), 0.5);
  const fx = onPlot(pointer)[0];
  const nearest = km.reduce((b, x, i) => (Math.abs((x - zoomed.xl) / (zoomed.xr - zoomed.xl) - fx) < Math.abs((km[b] - zoomed.xl) / (zoomed.xr - zoomed.xl) - fx) ? i : b), 0);
  assert.equal(km[nearest], km[point], "the point lies under the pointer");
  const nearestUnzoomed = km.reduce((b, x, i) => (Math.abs((x - full.xl) / (full.xr - full.xl) - fx) < Math.abs((km[b] - full.xl) / (full.xr - full.xl) - fx) ? i : b), 0);
  assert.notEqual(nearestUnzoomed, point, "the unzoomed scale would name another point");
  await tab.mouse("mouseMoved", ...pointer);
  assert.equal(await tab.evaluate("document.getElementById('readout').textContent"),
    `River km ${km[point].toPrecision(6)}: TotalWater ${total[point].toPrecision(6)}`);
  // The wheel zooms about the pointer: what lies under it stays there.
  const wheelAt = at(0.25, 0.5);
  const under = await tab.evaluate(`quelma3Page.graph.invX(quelma3Page.graph.left + ${onPlot(wheelAt)[0]} * quelma3Page.graph.pw)`);
  await tab.send("Input.dispatchMouseEvent", { type: "mouseWheel", x: wheelAt[0], y: wheelAt[1], deltaX: 0, deltaY: -100 });
  await tab.waitFor(`quelma3Page.graph.shown.xl !== ${zoomed.xl}`);
  const wheeled = await tab.evaluate("quelma3Page.graph.shown");
  near(wheeled.xr - wheeled.xl, 0.8 * (zoomed.xr - zoomed.xl), "wheel narrows by a fifth");
  near(await tab.evaluate(`quelma3Page.graph.invX(quelma3Page.graph.left + ${onPlot(wheelAt)[0]} * quelma3Page.graph.pw)`), under, "the mile under the pointer");
  await tab.evaluate("document.getElementById('zoom-reset').click()");
  assert.deepEqual(await tab.evaluate("quelma3Page.graph.shown"), full, "reset shows the whole river");
  // From the keyboard, about the middle.
  await tab.evaluate("document.getElementById('graph').focus()");
  await tab.key("+", { code: "Equal" });
  const keyed = await tab.evaluate("quelma3Page.graph.shown");
  near(keyed.xr - keyed.xl, 0.8 * (full.xr - full.xl), "+ narrows by a fifth");
  near(keyed.xl + keyed.xr, full.xl + full.xr, "about the middle");
  await tab.key("0", { code: "Digit0" });
  assert.deepEqual(await tab.evaluate("quelma3Page.graph.shown"), full, "0 shows the whole river");
  // The wheel turned out a long way at one edge, then in at the other: the
  // view ends far from 0 and narrow, and the page still answers.
  const drifted = await Promise.race([tab.evaluate(`(() => {
    const c = document.getElementById('graph'), r = c.getBoundingClientRect(), g = quelma3Page.graph;
    const turn = (fx, deltaY, times) => {
      for (let i = 0; i < times; i++) {
        c.dispatchEvent(new WheelEvent('wheel', { clientX: r.left + g.left + fx * g.pw, clientY: r.top + g.top + g.ph / 2,
          deltaY, bubbles: true, cancelable: true }));
      }
    };
    turn(0.001, 100, 130);
    turn(0.999, -100, 200);
    return { shown: g.shown, ticks: g.xTicks };
  })()`), new Promise((_, reject) => setTimeout(() => reject(new Error("the page froze zooming out and in")), 60000))]);
  assert.ok(Math.abs(drifted.shown.xr) > 1e12 && Math.abs(drifted.shown.xr - drifted.shown.xl) < 1, `far and narrow: ${JSON.stringify(drifted.shown)}`);
  assert.ok(drifted.ticks.every(Number.isFinite) && new Set(drifted.ticks).size === drifted.ticks.length, `ticks: ${drifted.ticks}`);
  await tab.key("0", { code: "Digit0" });
  assert.deepEqual(await tab.evaluate("quelma3Page.graph.shown"), full, "0 shows the whole river again");
  await pick("units", "us");

  // Two files on one graph, as a multiple simulation draws them: a curve in
  // each set colour and a legend of the file names; the curves are the
  // command line's multiple simulation of the same files.
  await openExample("alder_creek.qm3");
  const variant = join(scratch, "alder_creek_doubled.qm3");
  const alder = join(scratch, "alder_creek.qm3");
  writeFileSync(alder, example, "latin1");
  writeFileSync(variant, await tab.evaluate(`(() => {
    const i = quelma3.read(${JSON.stringify(example)});
    const r = i.get("DischargeReach", 0, 1);
    i.set("EffluentConcentration", 1, r, 2 * i.get("EffluentConcentration", 1, r));
    return quelma3.write(i);
  })()`), "latin1");
  const pickFiles = async (selector, files) => {
    const { root: r } = await tab.send("DOM.getDocument");
    const { nodeId: n } = await tab.send("DOM.querySelector", { nodeId: r.nodeId, selector });
    await tab.send("DOM.setFileInputFiles", { nodeId: n, files });
  };
  await pickFiles("#compare", [variant]);
  await tab.waitFor("/compared with/.test(document.getElementById('status').textContent)");
  const legend = await tab.evaluate("quelma3Page.graph.legend.map(({ text, color, bar }) => ({ text, color, bar }))");
  assert.deepEqual(legend.map((l) => [l.text, l.color]), [["alder_creek.qm3", "#aa0000"], ["alder_creek_doubled.qm3", "#0000aa"]]);
  for (const { color, bar } of legend) {
    const rgb = await tab.evaluate(`(() => { const c = document.getElementById('graph'), d = window.devicePixelRatio || 1;
      return Array.from(c.getContext('2d').getImageData(Math.round((${bar.x} + ${bar.w} / 2) * d), Math.round((${bar.y} + ${bar.h} / 2) * d), 1, 1).data.slice(0, 3)); })()`);
    assert.equal("#" + rgb.map((v) => v.toString(16).padStart(2, "0")).join(""), color, "the legend's bar");
  }
  const multi = parseCsv(execFileSync(binary, ["--run", alder, variant, "--csv", "-"], { encoding: "latin1", env: plainMath }));
  const pageCurves = await tab.evaluate("[quelma3Page.doc.profiles.TotalWater, quelma3Page.doc.compared[0].profiles.TotalWater].map((a) => Array.from(a))");
  ["alder_creek.qm3", "alder_creek_doubled.qm3"].forEach((name, k) => {
    const cli = multi.filter((row) => row.Set.endsWith(name)).map((row) => Number(row.TotalWater));
    assert.equal(pageCurves[k].length, cli.length, name);
    pageCurves[k].forEach((v, i) => assert.ok(ulpsApart(v, cli[i]) <= 4, `${name} TotalWater[${i}]: page ${v}, command line ${cli[i]}`));
  });
  assert.notDeepEqual(pageCurves[0], pageCurves[1]);
  // Export CSV then writes what the multiple simulation writes: the Set
  // column names each row's file (the command line run on the bare names).
  await tab.evaluate("document.getElementById('export-csv').click()");
  const exported = join(scratch, "alder_creek.csv");
  for (let i = 0; i < 100 && !existsSync(exported); i++) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 200));
  const pageCsv = readFileSync(exported, "latin1");
  const cliCsv = execFileSync(binary, ["--run", "alder_creek.qm3", "alder_creek_doubled.qm3", "--csv", "-"], { cwd: scratch, encoding: "latin1", env: plainMath });
  const [pageRows, cliRows] = [pageCsv, cliCsv].map((text) => text.split("\n"));
  assert.equal(pageRows.length, cliRows.length);
  assert.equal(pageRows[0], cliRows[0]);
  pageRows.slice(1).forEach((line, i) => {
    const [a, b] = [line.split(","), cliRows[i + 1].split(",")];
    assert.equal(a[0], b[0], `Set of row ${i + 1}`);
    a.slice(1).forEach((v, j) => assert.ok(ulpsApart(Number(v), Number(b[j + 1])) <= 4, `row ${i + 1} column ${j + 1}: ${v} against ${b[j + 1]}`));
  });
  // The SVG is drawn from the same picture: both curves in their colours,
  // the legend's names, and what a zoom leaves out clipped.
  const comparedSvg = await tab.evaluate("quelma3Page.graphSvg()");
  assert.deepEqual([...comparedSvg.matchAll(/<path d="[^"]*" fill="none" stroke="(#[0-9a-f]+)"/g)].map((m) => m[1]), ["#aa0000", "#0000aa"]);
  for (const name of ["alder_creek.qm3", "alder_creek_doubled.qm3"]) assert.ok(comparedSvg.includes(`>${name}</text>`), name);
  assert.match(comparedSvg, /<clipPath id="plot">/);
  execFileSync("rsvg-convert", ["-o", join(scratch, "compared.png")], { input: comparedSvg });
  await tab.mouse("mouseMoved", ...at(0.5, 0.5));
  assert.match(await tab.evaluate("document.getElementById('readout').textContent"), /^River mile [\d.]+: alder_creek\.qm3 [\d.e+-]+, alder_creek_doubled\.qm3 [\d.e+-]+$/);
  // Files of other reaches are refused in the program's words; a reach
  // length edited on the page takes the others off until it is undone.
  await pickFiles("#compare", [join(source, "tests/data/forty_reaches.qm3")]);
  await tab.waitFor("/Not Comparable/.test(document.getElementById('status').textContent)");
  assert.equal(await status(), "forty_reaches.qm3: Selected Files Are Not Comparable.  Simulation Aborted");
  assert.equal(await tab.evaluate("quelma3Page.doc.compared.length"), 1);
  await typeInto("reaches", "ReachLength", 0, 2, "3.3");
  assert.equal(await tab.evaluate("document.querySelector('#compared .error').textContent"), "Selected Files Are Not Comparable.  Simulation Aborted");
  assert.equal(await tab.evaluate("quelma3Page.graph.legend.length"), 0);
  await tab.key("z", { code: "KeyZ", modifiers: 2 });
  assert.equal(await tab.evaluate("quelma3Page.graph.legend.length"), 2);
  await tab.evaluate("document.getElementById('compare-clear').click()");
  // The readout follows the picture under a pointer that stays put.
  assert.match(await tab.evaluate("document.getElementById('readout').textContent"), /^River mile [\d.]+: TotalWater [\d.e+-]+$/);
  // Two files dropped at once: the first opened, the second beside it.
  await tab.evaluate(`(() => {
    const dt = new DataTransfer();
    dt.items.add(new File([quelma3.textToBytes(${JSON.stringify(example)})], "alder_creek.qm3"));
    dt.items.add(new File([quelma3.textToBytes(${JSON.stringify(readFileSync(variant, "latin1"))})], "alder_creek_doubled.qm3"));
    window.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
  })()`);
  await tab.waitFor("quelma3Page.graph.legend?.length === 2");
  assert.deepEqual(await tab.evaluate("[quelma3Page.doc.name, quelma3Page.doc.compared.map((f) => f.name)]"), ["alder_creek.qm3", ["alder_creek_doubled.qm3"]]);
  await tab.evaluate("document.getElementById('compare-clear').click()");

  // Sensitivity sets from the river as the sliders have it: velocity typed
  // ×2 and the upstream toxicant ×0.5 give the sets the command line gives
  // for the same river scaled in its file; the fit beside the sliders is
  // the command line's fit of that river.
  for (const [group, m] of [["1", "2"], ["13", "0.5"]]) {
    await tab.evaluate(`(() => { const t = document.querySelector('#sliders input[data-multiplier="${group}"]'); t.value = "${m}"; t.dispatchEvent(new Event('change', { bubbles: true })); })()`);
  }
  await tab.evaluate(`for (const g of ["1", "4"]) {
    const b = document.querySelector('#sliders input[data-set-group="' + g + '"]');
    b.checked = true;
    b.dispatchEvent(new Event('change', { bubbles: true }));
  }`);
  const scaledText = await tab.evaluate(`(() => {
    const i = quelma3.read(${JSON.stringify(example)});
    for (let r = 1; r <= i.get("ReachCount"); r++) i.set("Velocity", 0, r, 2 * i.get("Velocity", 0, r));
    i.set("TotalConcentration", 1, 0, 0.5 * i.get("TotalConcentration", 1, 0));
    return quelma3.write(i);
  })()`);
  const scaled = join(scratch, "alder_creek_scaled.qm3");
  writeFileSync(scaled, scaledText, "latin1");
  // The scaled values are whole in the file's text, so the command line
  // computes the same river.
  assert.equal(await tab.evaluate(`quelma3.read(${JSON.stringify(scaledText)}).get("Velocity", 0, 3)`), 2 * await stored("Velocity", 0, 3));
  const sets = parseCsv(execFileSync(binary, ["--run", scaled, "--sensitivity", "1=20,4=20", "--csv", "-"], { encoding: "latin1", env: plainMath }));
  const pageSets = await tab.evaluate("quelma3Page.doc.sets.map((s) => ({ caption: s.caption, total: Array.from(s.profiles.TotalWater), bed: Array.from(s.profiles.TotalBed) }))");
  assert.equal(pageSets.length, 5);
  for (const set of pageSets) {
    const rows = sets.filter((row) => row.Set === set.caption);
    assert.equal(rows.length, set.total.length, set.caption);
    rows.forEach((row, i) => {
      assert.ok(ulpsApart(set.total[i], Number(row.TotalWater)) <= 4, `${set.caption} TotalWater[${i}]: page ${set.total[i]}, command line ${row.TotalWater}`);
      assert.ok(ulpsApart(set.bed[i], Number(row.TotalBed)) <= 4, `${set.caption} TotalBed[${i}]`);
    });
  }
  assert.deepEqual(pageSets[0].total, await tab.evaluate("Array.from(quelma3Page.doc.profiles.TotalWater)"), "the baseline set is the sliders' river");
  const fitCli = parseCsv(execFileSync(binary, ["--run", scaled, "--fit-csv", "-"], { encoding: "latin1", env: plainMath }))[0];
  const fitRow = await tab.evaluate("Array.from(document.querySelector('#fit tbody tr').cells, (c) => c.textContent)");
  assert.deepEqual(fitRow, ["TotalWater", fitCli.N, ...["Bias", "RMSE", "NSE", "R2"].map((k) => Number(fitCli[k]).toPrecision(3))]);
  await openExample("cedar_river.qm3");

  // Allowable concentrations for a standard typed on the page, as the
  // library gives them.
  await tab.evaluate(`document.querySelector('#standards input[data-standard="1"][data-field="value"]').value = "1"`);
  await tab.evaluate("document.getElementById('allocate').click()");
  assert.match(await status(), /Allowable concentrations computed/);
  const rows = await tab.evaluate("document.getElementById('allowable').tBodies[0].rows.length");
  assert.equal(rows, 1 + await tab.evaluate("quelma3Page.doc.inputs.get('DischargeCount')"));
  assert.equal(await tab.evaluate("document.getElementById('allowable').tBodies[0].rows[1].cells[3].textContent"),
    await tab.evaluate("(() => { const a = quelma3.allocate(quelma3Page.doc.inputs, [{ value: 1 }])[1]; return a.kind === 'limited' ? String(a.value) : a.kind === 'no limit' ? 'no limit' : 'none'; })()"));
  // With a margin of safety, and the loads: as --allocate --margin prints
  // them, in lb/day, and in kg/day with the flows in m3/s when SI is shown.
  await tab.evaluate("document.getElementById('margin').value = '10'; document.getElementById('allocate').click()");
  const cedar = join(scratch, "cedar_river_plain.qm3");
  writeFileSync(cedar, readFileSync(join(source, "examples/cedar_river.qm3")));
  const json = JSON.parse(execFileSync(binary, ["--run", cedar, "--standard", "1", "--allocate", "--margin", "10", "--json", "-"], { encoding: "utf8", env: plainMath })).allowable;
  const tableOf = (id) => tab.evaluate(`Array.from(document.querySelectorAll('#${id} tbody tr'), (r) => Array.from(r.cells, (c) => c.textContent))`);
  assert.deepEqual((await tableOf("allowable")).map((r) => r[3]), [json.commonFactor, ...json.discharges.map((d) => d.allowable)].map((a) => String(a.value)));
  const loadsUs = await tableOf("loads");
  const l = json.loads;
  const expected = (unit) => [...l.discharges.map((d) => d.load), l.upstream.load, l.deposition, l.total, json.fullStandards.total, json.margin.total, l.commonTotal].map((x) => x[unit].toPrecision(6));
  assert.deepEqual(loadsUs.map((r) => r[3]), expected("lbPerDay"));
  assert.equal(loadsUs[0][1], `${l.discharges[0].flowMgd} MGD`);
  await pick("units", "si");
  const loadsSi = await tableOf("loads");
  assert.deepEqual(loadsSi.map((r) => r[3]), expected("kgPerDay"));
  assert.equal(loadsSi[0][1], `${Number((l.discharges[0].flowMgd * 3785.411784 / 86400).toPrecision(6))} m³/s`);
  assert.equal(await tab.evaluate("document.querySelector('#loads th:nth-child(4)').textContent"), "Load (kg/day)");
  await pick("units", "us");
  await tab.evaluate("document.getElementById('margin').value = '0'");
  await tab.evaluate(`document.querySelector('#standards input[data-standard="1"][data-field="value"]').value = "0"`);

  // The results report, shown on the page as the library writes it.
  await tab.evaluate("document.getElementById('show-report').click()");
  assert.equal(await tab.evaluate("document.getElementById('report').textContent"),
    await tab.evaluate("quelma3.report(quelma3Page.doc.inputs, quelma3Page.doc.name).replace(/\\f/g, '\\n')"));
  assert.ok((await tab.evaluate("document.getElementById('report').textContent")).includes(await tab.evaluate("quelma3Page.doc.inputs.get('RunTitle')")));

  // The graph as SVG: one path per curve, a circle per observation shown.
  await tab.evaluate("document.getElementById('export-svg').click()");
  const svgFile = join(scratch, "cedar_river-TotalWater.svg");
  for (let i = 0; i < 100 && !existsSync(svgFile); i++) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 200));
  const svg = readFileSync(svgFile, "utf8");
  assert.match(svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
  // A well-formed picture: librsvg (scripts/setup.sh) draws it.
  execFileSync("rsvg-convert", ["-o", join(scratch, "graph.png"), svgFile]);
  assert.equal((svg.match(/<path /g) ?? []).length, 1, "one curve, no baseline without multipliers");
  assert.equal((svg.match(/<circle /g) ?? []).length,
    await tab.evaluate("(() => { let n = 0; for (let r = 1; r <= 50; r++) { const m = quelma3Page.doc.inputs.get('ObservedData', 0, r), v = quelma3Page.doc.inputs.get('ObservedData', 1, r); if (m > 0 && v !== 0) n++; } return n; })()"));

  // Nothing was fetched after the page had loaded (a download is no request).
  const later = requests.slice(loaded).filter((u) => !u.startsWith("blob:"));
  assert.deepEqual(later, [], "no request after loading");
  assert.ok(requests.every((u) => u.startsWith("file:") || u.startsWith("blob:") || u.startsWith("data:")), `only the page's own files: ${requests}`);

  // The key-to-picture latency on the 40-reach river: digits typed one by
  // one into a velocity cell, each recomputing the river and redrawing.
  const { nodeId: pickerNode } = await tab.send("DOM.querySelector", { nodeId: (await tab.send("DOM.getDocument")).root.nodeId, selector: "#open" });
  await tab.send("DOM.setFileInputFiles", { nodeId: pickerNode, files: [join(source, "tests/data/forty_reaches.qm3")] });
  await tab.waitFor("/Opened forty_reaches/.test(document.getElementById('status').textContent)");
  await tab.evaluate("document.querySelector('[data-screen=reaches]').click()");
  const fortyCell = "document.querySelector('input[data-name=Velocity][data-index=\"20\"]')";
  await tab.evaluate(`${fortyCell}.focus(), ${fortyCell}.select(); quelma3Page.timing.samples.length = 0`);
  for (let k = 0; k < 12; k++) {
    await tab.type("0.");
    for (const d of "123456789") await tab.type(d);
    await tab.evaluate(`${fortyCell}.select()`);
  }
  await new Promise((r) => setTimeout(r, 200));
  const samples = await tab.evaluate("quelma3Page.timing.samples");
  assert.ok(samples.length >= 100, `latency samples: ${samples.length}`);
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return `median ${s[s.length >> 1].toFixed(2)} ms, range ${s[0].toFixed(2)}-${s[s.length - 1].toFixed(2)} ms`;
  };
  console.log(`key to picture drawn (40 reaches, ${samples.length} keys): ${stats(samples.map((x) => x.computeAndDraw))}`);
  console.log(`key to the next frame: ${stats(samples.map((x) => x.toFrame))}`);
  // A picture of the page: an example with its observed data, a slider moved.
  await tab.evaluate("document.getElementById('example').value = 'alder_creek.qm3'; document.getElementById('example').dispatchEvent(new Event('change'))");
  await tab.evaluate(`(() => {
    const r = document.querySelector('#sliders input[data-group="1"]');
    r.value = String(Math.log10(1.6));
    r.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('[data-screen=reaches]').click();
  })()`);
  assert.notEqual(await tab.evaluate("quelma3Page.doc.baseline"), null, "the slider's curve beside the baseline");
  // Sensitivity sets of two ticked groups: the baseline and four curves.
  const plain = await pixels();
  await tab.evaluate(`for (const g of ["1", "4"]) {
    const box = document.querySelector('#sliders input[data-set-group="' + g + '"]');
    box.checked = true;
    box.dispatchEvent(new Event('change', { bubbles: true }));
  }`);
  assert.deepEqual(await tab.evaluate("quelma3Page.doc.sets.map((s) => s.caption)"),
    await tab.evaluate("quelma3.sensitivity(quelma3Page.doc.inputs, [20, 0, 0, 20]).map((s) => s.caption)"));
  assert.equal(await tab.evaluate("quelma3Page.doc.sets.length"), 5);
  assert.notEqual(await pixels(), plain, "the sets are drawn");

  // Monte Carlo bands of the ticked groups, in parts with progress: one
  // cancelled half way, one to the end.
  await tab.evaluate("document.getElementById('mc-runs').value = '100000'; document.getElementById('mc-start').click()");
  await tab.waitFor("document.getElementById('mc-progress').value > 0");
  assert.equal(await tab.evaluate("document.getElementById('mc-cancel').disabled"), false);
  await tab.evaluate("document.getElementById('mc-cancel').click()");
  assert.match(await status(), /Monte Carlo cancelled/);
  assert.ok(await tab.evaluate("document.getElementById('mc-progress').value < 100000"), "stopped before the end");
  assert.equal(await tab.evaluate("quelma3Page.doc.bands ?? null"), null);
  const withoutBands = await pixels();
  await tab.evaluate("document.getElementById('mc-runs').value = '600'; document.getElementById('mc-start').click()");
  await tab.waitFor("/600 runs done/.test(document.getElementById('status').textContent)");
  assert.equal(await tab.evaluate("quelma3Page.doc.bands.TotalWater_p95.length"), await tab.evaluate("quelma3Page.doc.profiles.RiverMile.length"));
  assert.notEqual(await pixels(), withoutBands, "the band is drawn");
  // The worker's bands are those of the engine on the page, bit for bit.
  assert.ok(await tab.evaluate(`(() => {
    const job = quelma3.uncertainty(quelma3Page.doc.inputs, { runs: 600, vary: { 1: 0.2, 4: 0.2 }, seed: 1,
      multipliers: quelma3Page.doc.multipliers });
    while (job.step());
    const mine = job.finish(), theirs = quelma3Page.doc.bands;
    return Object.keys(mine).length === Object.keys(theirs).length &&
      Object.keys(mine).every((k) => mine[k].every((v, i) => Object.is(v, theirs[k][i])));
  })()`), "the bands of the worker");
  // On a laptop's width the fit table goes under the sliders: it covered
  // the multiplier boxes and the set ticks between about 1000 and 1350 pixels.
  for (const width of [1024, 1280, 1366, 1400, 1920]) {
    await tab.send("Emulation.setDeviceMetricsOverride", { width, height: 1000, deviceScaleFactor: 1, mobile: false });
    await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(await tab.evaluate(`(() => {
      const fit = document.getElementById('fit').getBoundingClientRect();
      const meet = (a) => a.left < fit.right && fit.left < a.right && a.top < fit.bottom && fit.top < a.bottom;
      return Array.from(document.querySelectorAll('#sliders .slider input'))
        .filter((e) => meet(e.getBoundingClientRect())).map((e) => e.getAttribute('aria-label') ?? e.title);
    })()`), [], `no slider control under the fit table at ${width} pixels`);
  }
  await tab.send("Emulation.clearDeviceMetricsOverride");
  await new Promise((r) => setTimeout(r, 100));
  await tab.evaluate("window.scrollTo(0, 0)");
  await new Promise((r) => setTimeout(r, 100));
  const shot = process.env.QUELMA3_SCREENSHOT ?? join(scratch, "page.png");
  writeFileSync(shot, await tab.screenshot());
  console.log(`screenshot: ${shot}`);
  await calibrationInTheWorker(tab, example);
  await fromAWebServer(tab, requests);
  assert.deepEqual(problems, [], "no error in the page");
  console.log("browser_test: passed");
} finally {
  await tab.close();
}
