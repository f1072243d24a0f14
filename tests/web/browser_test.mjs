// The page in a real browser (Debian's chromium, headless): open an example,
// edit a reach's velocity by typing and see the curve move to the command
// line's numbers; paste a block of cells and undo it; a damaged file's
// message; save and compare bytes; no request after the page has loaded.
// Then the key-to-picture latency on a 40-reach river (printed, not judged).
// Usage: node browser_test.mjs DIST_DIR QUELMA3_BINARY SOURCE_DIR
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { launch } from "./chromium.mjs";

const [dist, binary, source] = process.argv.slice(2);
const scratch = mkdtempSync(join(tmpdir(), "quelma3-page-"));
const plainMath = { ...process.env, GLIBC_TUNABLES: "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX2_Usable,-FMA_Usable" };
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

  // Allowable concentrations for a standard typed on the page, as the
  // library gives them.
  await tab.evaluate(`document.querySelector('#standards input[data-standard="1"][data-field="value"]').value = "1"`);
  await tab.evaluate("document.getElementById('allocate').click()");
  assert.match(await status(), /Allowable concentrations computed/);
  const rows = await tab.evaluate("document.getElementById('allowable').tBodies[0].rows.length");
  assert.equal(rows, 1 + await tab.evaluate("quelma3Page.doc.inputs.get('DischargeCount')"));
  assert.equal(await tab.evaluate("document.getElementById('allowable').tBodies[0].rows[1].cells[3].textContent"),
    await tab.evaluate("(() => { const a = quelma3.allocate(quelma3Page.doc.inputs, [{ value: 1 }])[1]; return a.kind === 'limited' ? String(a.value) : a.kind === 'no limit' ? 'no limit' : 'none'; })()"));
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
  await new Promise((r) => setTimeout(r, 100));
  const shot = process.env.QUELMA3_SCREENSHOT ?? join(scratch, "page.png");
  writeFileSync(shot, await tab.screenshot());
  console.log(`screenshot: ${shot}`);
  assert.deepEqual(problems, [], "no error in the page");
  console.log("browser_test: passed");
} finally {
  await tab.close();
}
