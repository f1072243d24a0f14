// The WebAssembly engine against the command line: the same profiles, bit for
// bit, on every example and on a 40-reach river with deposition; the file
// error of a damaged file; files written back byte for byte; inputs by name.
// Usage: node engine_test.mjs DIST_DIR QUELMA3_BINARY SOURCE_DIR
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [dist, binary, source] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const createEngine = require(join(dist, "quelma3-engine.js"));
// The glue would fetch() its file, which node cannot do for a path.
const engine = await createEngine({ wasmBinary: readFileSync(join(dist, "quelma3-engine.wasm")) });
const { makeQuelma3, COLUMNS } = await import(pathToFileURL(join(dist, "quelma3.js")));
const q = makeQuelma3(engine);
const scratch = mkdtempSync(join(tmpdir(), "quelma3-web-"));

// glibc picks exp, log and pow built with fused multiply-add on a processor
// that has it, and their last bit then differs now and then from the plain
// arithmetic that WebAssembly has; the command line is run with those
// variants turned off, as on a processor without them.
const plainMath = { ...process.env, GLIBC_TUNABLES: "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX2_Usable,-FMA_Usable" };

function commandLineProfiles(file) {
  const csv = execFileSync(binary, ["--run", file, "--csv", "-"], { encoding: "latin1", env: plainMath, stdio: ["ignore", "pipe", "pipe"] });
  const lines = csv.trim().split(/\r?\n/);
  const header = lines[0].split(",");
  const columns = Object.fromEntries(header.map((h) => [h, []]));
  for (const line of lines.slice(1)) {
    line.split(",").forEach((v, i) => columns[header[i]].push(Number(v)));
  }
  return columns;
}

// The distance of two doubles in units in the last place.
const ulpsApart = (a, b) => {
  const v = new Float64Array([a, b]);
  const i = new BigInt64Array(v.buffer);
  const key = (x) => (x < 0n ? -(x & 0x7fffffffffffffffn) : x);
  const d = key(i[0]) - key(i[1]);
  return Number(d < 0n ? -d : d);
};

let mostApart = 0;
function sameBits(a, b, what, ulps) {
  assert.equal(a.length, b.length, `${what}: point count`);
  for (let i = 0; i < a.length; i++) {
    // Object.is tells 0 from -0 and takes NaN as NaN.
    if (Object.is(a[i], b[i])) continue;
    const apart = ulpsApart(a[i], b[i]);
    mostApart = Math.max(mostApart, apart);
    if (apart > ulps) assert.fail(`${what}[${i}]: browser ${a[i]}, command line ${b[i]}`);
  }
}

function compareWithCommandLine(file, inputs, label, ulps = 0) {
  const expected = commandLineProfiles(file);
  const got = q.run(inputs);
  assert.deepEqual(Object.keys(expected), COLUMNS, `${label}: the CSV's columns`);
  for (const column of COLUMNS) sameBits(got[column], expected[column], `${label} ${column}`, ulps);
  return got;
}

const files = readdirSync(join(source, "examples")).filter((f) => f.endsWith(".qm3"))
  .map((f) => join(source, "examples", f));
files.push(join(source, "tests/data/forty_reaches.qm3"), join(source, "tests/data/mill_creek_deposition.qm3"));
let checked = 0;
for (const file of files) {
  const text = readFileSync(file, "latin1");
  const inputs = q.read(text);
  compareWithCommandLine(file, inputs, file);
  // The page's CSV export is the command line's, byte for byte.
  assert.equal(q.csv(inputs), execFileSync(binary, ["--run", file, "--csv", "-"], { encoding: "latin1", env: plainMath }), `${file}: CSV`);
  // Written back as the program writes it; these files were written by it.
  assert.equal(q.write(inputs), text, `${file}: written back byte for byte`);
  // A run does not change the inputs.
  assert.equal(q.write(inputs), text, `${file}: unchanged by the run`);
  checked++;
}

// The 40-reach river has deposition: its bed profile is not all zero.
{
  const forty = q.read(readFileSync(join(source, "tests/data/forty_reaches.qm3"), "latin1"));
  assert.equal(forty.get("ReachCount"), 40);
  const p = q.run(forty);
  assert.ok(p.TotalBed.some((v) => v > 0), "the 40-reach river has toxicant in its bed");
  // An edit by name: the engine and the command line agree on the edited river.
  const before = p.TotalWater[p.TotalWater.length - 1];
  forty.set("Velocity", 0, 3, forty.get("Velocity", 0, 3) * 2.5);
  const edited = join(scratch, "edited.qm3");
  writeFileSync(edited, q.writeBytes(forty));
  // Here expm1 and log1p come into play, whose last bit differs between
  // glibc's and the WebAssembly library's own: a few units in the last place.
  const after = compareWithCommandLine(edited, forty, "edited river", 4);
  assert.notEqual(after.TotalWater[after.TotalWater.length - 1], before, "the edit changes the river");
  // A value the input screens refuse is refused, and changes nothing.
  const saved = q.write(forty);
  assert.throws(() => forty.set("ModelComplexity", 0, 0, 7), Error);
  assert.throws(() => forty.set("NoSuchInput", 0, 0, 1), /No input is named/);
  assert.equal(q.write(forty), saved);
}

// Sensitivity sets, as --sensitivity gives them.
{
  const file = join(source, "examples/alder_creek.qm3");
  const sets = q.sensitivity(q.read(readFileSync(file, "latin1")), [20, 0, 0, 10]);
  const csv = execFileSync(binary, ["--run", file, "--sensitivity", "1=20,4=10", "--csv", "-"], { encoding: "latin1", env: plainMath });
  const rows = csv.trim().split(/\r?\n/).slice(1).map((l) => {
    const at = l.lastIndexOf('",');
    return [l.slice(1, at), l.slice(at + 2).split(",").map(Number)];
  });
  const captions = [...new Set(rows.map(([c]) => c))];
  assert.deepEqual(sets.map((s) => s.caption), captions, "the sets' captions");
  assert.equal(sets.length, 5, "the baseline and two groups raised and lowered");
  sets.forEach((set, k) => {
    const mine = rows.filter(([c]) => c === captions[k]).map(([, v]) => v);
    COLUMNS.forEach((column, j) => sameBits(set.profiles[column], mine.map((v) => v[j]), `set ${k} ${column}`, 4));
  });
}

// Waste load allocation, as --standard 1.0 --allocate prints it.
{
  const file = join(source, "examples/alder_creek.qm3");
  const answers = q.allocate(q.read(readFileSync(file, "latin1")), [{ value: 1.0 }]);
  // It ends with a failure status: two discharges cannot meet the standard.
  const text = spawnSync(binary, ["--run", file, "--standard", "1.0", "--allocate"], { encoding: "latin1", env: plainMath }).stdout;
  const allowable = [...text.matchAll(/^Discharge (\d+) .*; (allowable ([0-9.e+-]+)|none)/gm)];
  assert.equal(allowable.length, answers.length - 1, "one answer per discharge");
  for (const [, d, , value] of allowable) {
    const a = answers[Number(d)];
    assert.equal(a.kind, value === undefined ? "none meets it" : "limited", `discharge ${d}`);
    if (value !== undefined) sameBits([a.value], [Number(value)], `allowable of discharge ${d}`, 4);
  }
  const factor = text.match(/^Common factor: ([0-9.e+-]+)/m);
  sameBits([answers[0].value], [Number(factor[1])], "the common factor", 4);
}

// Monte Carlo bands in parts, as --uncertainty gives them whole.
{
  const file = join(source, "examples/alder_creek.qm3");
  const job = q.uncertainty(q.read(readFileSync(file, "latin1")), { runs: 500, vary: { 1: 0.2, 4: 0.3 }, seed: 7, chunk: 120 });
  let steps = 0;
  while (job.step()) steps++;
  assert.equal(steps, 4, "five parts of at most 120 runs");
  const bands = job.finish();
  const csv = execFileSync(binary, ["--run", file, "--uncertainty", "500", "--vary", "1=0.2,4=0.3", "--seed", "7", "--threads", "1", "--csv", "-"], { encoding: "latin1", env: plainMath, stdio: ["ignore", "pipe", "pipe"] });
  const lines = csv.trim().split(/\r?\n/);
  const header = lines[0].split(",");
  assert.deepEqual(Object.keys(bands), header, "the CSV's columns");
  header.forEach((column, j) => sameBits(bands[column], lines.slice(1).map((l) => Number(l.split(",")[j])), `band ${column}`, 4));
  // A job stopped half way gives its memory back and leaves nothing behind.
  const stopped = q.uncertainty(q.read(readFileSync(file, "latin1")), { runs: 500, vary: { 1: 0.2 }, chunk: 100 });
  stopped.step();
  stopped.cancel();
}

// Bands and sensitivity sets of a river with its groups scaled first (the
// sliders' river): as the command line gives them for the scaled file. The
// factors 2 and 0.5 keep every digit of the file's text.
{
  const text = readFileSync(join(source, "examples/alder_creek.qm3"), "latin1");
  const multipliers = { 1: 2, 13: 0.5 };
  const scaledInputs = q.read(text);
  for (let r = 1; r <= scaledInputs.get("ReachCount"); r++) scaledInputs.set("Velocity", 0, r, 2 * scaledInputs.get("Velocity", 0, r));
  scaledInputs.set("TotalConcentration", 1, 0, 0.5 * scaledInputs.get("TotalConcentration", 1, 0));
  const scaled = join(scratch, "alder_creek_scaled.qm3");
  writeFileSync(scaled, q.write(scaledInputs), "latin1");
  const job = q.uncertainty(q.read(text), { runs: 300, vary: { 1: 0.2, 4: 0.3 }, seed: 3, chunk: 100, multipliers });
  while (job.step());
  const bands = job.finish();
  const csv = execFileSync(binary, ["--run", scaled, "--uncertainty", "300", "--vary", "1=0.2,4=0.3", "--seed", "3", "--threads", "1", "--csv", "-"], { encoding: "latin1", env: plainMath, stdio: ["ignore", "pipe", "pipe"] });
  const lines = csv.trim().split(/\r?\n/);
  const header = lines[0].split(",");
  header.forEach((column, j) => sameBits(bands[column], lines.slice(1).map((l) => Number(l.split(",")[j])), `scaled band ${column}`, 4));
  const sets = q.sensitivity(q.read(text), [20], { multipliers });
  const plain = q.sensitivity(scaledInputs, [20]);
  sets.forEach((s, k) => sameBits(s.profiles.TotalWater, plain[k].profiles.TotalWater, `scaled set ${s.caption}`, 0));
}

// Automatic calibration, as --calibrate 4,7,9 --seed S. The river of every
// evaluation is an edited one, where the engine agrees with the command line
// to a few units in the last place (expm1, log1p), and the optimum of a
// least-squares misfit is flat: its place moves by about the square root of
// that, 1e-8. So the multipliers are the command line's to the digits it
// prints, the misfit of the river as given is the same bit for bit.
{
  const file = join(source, "examples/alder_creek.qm3");
  const inputs = q.read(readFileSync(file, "latin1"));
  const saved = q.write(inputs);
  const numberCells = q.inputNames().map((n) => q.describe(n)).filter((d) => d.type === 1);
  const found = [];
  for (const seed of [20261222, 5]) {
    const reports = [];
    const r = await q.calibrate(inputs, [4, 7, 9], { seed, onProgress: (runs, best) => reports.push([runs, best]) });
    const out = join(scratch, `calibrated-${seed}.qm3`);
    const args = ["--run", file, "--calibrate", "4,7,9", "--seed", String(seed), "--out", out];
    const text = execFileSync(binary, args, { encoding: "latin1", env: plainMath });
    const json = JSON.parse(execFileSync(binary, [...args.slice(0, -2), "--json", "-"], { encoding: "utf8", env: plainMath }));
    const printed = [...text.matchAll(/^ +(\d+)  .{40}\s+([0-9.e+-]+)$/gm)].map(([, g, v]) => [Number(g), v]);
    assert.deepEqual(printed.map(([g]) => g), [4, 7, 9], `seed ${seed}: the groups printed`);
    r.multipliers.forEach((m, i) => {
      assert.equal(Number(m.toPrecision(7)), Number(printed[i][1]), `seed ${seed}: multiplier of group ${printed[i][0]}`);
      const full = json.calibration.groups[i].multiplier;
      assert.ok(Math.abs(m - full) <= 1e-6 * full, `seed ${seed}: group ${printed[i][0]}: ${m} against ${full}`);
    });
    assert.ok(Object.is(r.objectiveBefore, json.calibration.objective.before), "the misfit of the river as given");
    assert.ok(Math.abs(r.objectiveAfter - json.calibration.objective.after) <= 1e-9 * r.objectiveAfter, "the misfit after");
    assert.ok(r.objectiveAfter < r.objectiveBefore / 10, "a real fit");
    assert.equal(r.seed, seed);
    // Progress now and then, the runs never going back, the best never up.
    assert.ok(reports.length > 10, `progress reports: ${reports.length}`);
    reports.forEach(([runs, best], i) => {
      if (i === 0) return;
      assert.ok(runs >= reports[i - 1][0] && best <= reports[i - 1][1], `progress ${i}: ${reports[i]} after ${reports[i - 1]}`);
    });
    assert.ok(reports[reports.length - 1][0] <= r.runs);
    // The inputs are not changed; applied, the multipliers give the inputs
    // that --out writes (to the same digits).
    assert.equal(q.write(inputs), saved, "calibration leaves the inputs as they were");
    const calibrated = inputs.copy();
    q.applyMultipliers(calibrated, r.groups, r.multipliers);
    const cli = q.read(readFileSync(out, "latin1"));
    let changed = 0;
    for (const d of numberCells) {
      for (let layer = d.layerFirst; layer <= d.layerLast; layer++) {
        for (let index = d.indexFirst; index <= d.indexLast; index++) {
          const [a, b, was] = [calibrated, cli, inputs].map((x) => x.get(d.name, layer, index));
          if (a !== was) changed++;
          assert.ok(Math.abs(a - b) <= 1e-6 * Math.abs(b), `${d.name}[${layer}][${index}]: ${a} against --out's ${b}`);
        }
      }
    }
    assert.ok(changed > 0, "the multipliers changed the inputs of their groups");
    found.push(r.multipliers);
  }
  // The seed steers the search: the same seed finds the same bits again,
  // another one other bits (of the same optimum).
  assert.deepEqual((await q.calibrate(inputs, [4, 7, 9], { seed: 5 })).multipliers, found[1]);
  assert.notDeepEqual(found[0], found[1]);
  // Without a seed, the program's own.
  assert.deepEqual((await q.calibrate(inputs, [4, 7, 9])).multipliers, found[0]);
  // In parts, as the page's workers share the starts: the same bits.
  {
    const options = { seed: 5 };
    const parts = [[0, 3], [3, 0], [3, 13]].map(([first, count]) => q.calibrationStarts(inputs, [4, 7, 9], { ...options, first, count }));
    assert.deepEqual(parts.map((p) => p.length), [3 * 6, 0, 13 * 6], "misfit, runs, met and 3 log-multipliers a start");
    const starts = new Float64Array([...parts[0], ...parts[1], ...parts[2]]);
    const joined = q.finishCalibration(inputs, [4, 7, 9], starts, options);
    assert.deepEqual(joined.multipliers, found[1]);
    assert.equal(joined.runs, (await q.calibrate(inputs, [4, 7, 9], options)).runs);
    assert.throws(() => q.finishCalibration(inputs, [4, 7, 9], starts.subarray(6), options), /all its 16 starts/);
    assert.throws(() => q.calibrationStarts(inputs, [4, 7, 9], { first: 10, count: 7 }), /starts are numbered 0 to 15/);
  }
  // Stopped from its progress: by the signal, by an answer false, by an
  // error of the callback; at once (no report after the stop), and the
  // engine sound after it (the same bits again).
  const stops = [
    [(stop) => { stop.abort(); }, { name: "AbortError" }],
    [() => false, /the calibration was stopped/],
    [() => { throw new RangeError("no more"); }, { name: "RangeError", message: "no more" }],
  ];
  for (const [say, refusal] of stops) {
    const stop = new AbortController();
    let reports = 0;
    await assert.rejects(q.calibrate(inputs, [4, 7, 9], { signal: stop.signal, onProgress: () => { reports++; return say(stop); } }), refusal);
    assert.equal(reports, 1, `reports after the stop: ${reports - 1}`);
  }
  assert.deepEqual((await q.calibrate(inputs, [4, 7, 9])).multipliers, found[0]);
  // A calibration that cannot go ahead says why.
  const refusals = [
    [[4, 4], {}, /sensitivity group 4 is named twice/],
    [[15], {}, /there is no sensitivity group 15/],
    [[4], { lower: 5, upper: 1 }, /bounds on the multipliers must be finite with 0 < LOW < HIGH/],
    [[4], { lower: 0, upper: 1 }, /bounds on the multipliers must be finite with 0 < LOW < HIGH/],
  ];
  for (const [groups, bounds, words] of refusals) {
    await assert.rejects(q.calibrate(inputs, groups, bounds), words, `calibrate ${groups} ${JSON.stringify(bounds)}`);
  }
  // A group the river's complexity does not compute, in the command line's words.
  {
    const file2 = join(source, "tests/data/mill_creek_c2.qm3");
    let message = "";
    try { await q.calibrate(q.read(readFileSync(file2, "latin1")), [3]); } catch (e) { message = e.message; }
    assert.match(message, /sensitivity group 3 \(Active Bed Depth\) is not a parameter at model complexity 2/);
    const said = spawnSync(binary, ["--run", file2, "--calibrate", "3"], { encoding: "latin1", env: plainMath });
    assert.notEqual(said.status, 0);
    assert.ok(said.stderr.includes(message), `the command line says the same: ${said.stderr} / ${message}`);
  }
  // A river with no observed data has nothing to fit, nor one the checks refuse.
  await assert.rejects(q.calibrate(q.read(readFileSync(join(source, "tests/data/forty_reaches.qm3"), "latin1")), [1]),
    /nothing to fit the multipliers to/);
  await assert.rejects(q.calibrate(q.defaults(), [1]), /Number of Reaches must be at least 1/);
  // A signal already aborted starts nothing.
  await assert.rejects(q.calibrate(inputs, [4], { signal: AbortSignal.abort() }), { name: "AbortError" });
}

// The inputs travel to a worker whole: a value the file's 15 digits do not
// give back arrives bit for bit.
{
  const inputs = q.read(readFileSync(join(source, "examples/alder_creek.qm3"), "latin1"));
  inputs.set("Velocity", 0, 2, 1 / 3);
  q.applyMultipliers(inputs, [4], [Math.PI]);
  const travelled = q.arrive(structuredClone(q.travel(inputs)));
  assert.ok(q.travel(inputs).corrections.length > 1);
  assert.ok(Object.is(travelled.get("Velocity", 0, 2), 1 / 3));
  assert.deepEqual(q.travel(travelled), q.travel(inputs));
  assert.deepEqual(Array.from(q.run(travelled).TotalWater), Array.from(q.run(inputs).TotalWater));
}

// The results report: the printer's pages, the run title on them.
{
  const inputs = q.read(readFileSync(join(source, "examples/alder_creek.qm3"), "latin1"));
  const text = q.report(inputs, "alder_creek.qm3");
  assert.ok(text.includes(inputs.get("RunTitle")), "the run title in the report");
  assert.ok(text.includes("alder_creek.qm3"), "the file named");
  assert.ok(text.endsWith("\f"), "pages end with a form feed");
}

// A damaged file: the program's file error, with its number and line.
{
  const text = readFileSync(files[0], "latin1");
  const lines = text.split("\r\n");
  const at = lines.findIndex((l, i) => i > 5 && /^-?[0-9.]+(E[-+][0-9]+)?$/i.test(l.trim()));
  lines[at] = "12x4";
  let message = "";
  try { q.read(lines.join("\r\n")); } catch (e) { message = e.message; }
  const expected = (() => {
    const damaged = join(scratch, "damaged.qm3");
    writeFileSync(damaged, lines.join("\r\n"), "latin1");
    try { execFileSync(binary, ["--run", damaged, "--csv", "-"], { stdio: "pipe" }); } catch (e) {
      return e.stderr.toString().replace(`: ${damaged}`, ""); // the same words, less the path
    }
    return "";
  })();
  assert.match(message, new RegExp(`File error 106 .*line ${at + 1}\\b`), `damaged file: ${message}`);
  assert.ok(expected.includes(message), `the command line says the same: ${expected} / ${message}`);
}

// The defaults are a river of their own.
assert.equal(q.defaults().get("ReachCount"), q.read(q.write(q.defaults())).get("ReachCount"));
console.log(`engine_test: ${checked} rivers equal the command line bit for bit; the edited one within ${mostApart} units in the last place`);
