// The river model in the browser: the engine compiled to WebAssembly, behind
// the calls of the Python package (read, write, run, inputs by name).
//
// Files are bytes: a text given to read() or taken from write() holds one
// character per byte of the file (code 0..255), so a file read and written
// back keeps every byte, whatever its texts contain.

export const COLUMNS = [
  "RiverMile", "TotalWater", "TotalBed", "DissolvedWater", "DissolvedBed",
  "ParticulateWater", "ParticulateBed", "SuspendedSolids", "BurialVelocityTerm",
];
// Profiles 1..7 of the fit statistics, by their column names.
export const FIT_PROFILES = COLUMNS.slice(1, 8);

const NUMBER = 1, INTEGER = 2, TEXT = 3, FLAG = 4;

export function makeQuelma3(engine) {
  const m = engine;
  const fn = {};
  const call = (name) => (fn[name] ??= m["_" + name]);

  // Scratch memory for the calls' arguments, grown as needed.
  let scratch = 0, scratchSize = 0;
  function scratchOf(bytes) {
    if (bytes > scratchSize) {
      if (scratch) m._free(scratch);
      scratchSize = Math.max(bytes, 2 * scratchSize, 4096);
      scratch = m._malloc(scratchSize);
    }
    return scratch;
  }
  // A NUL-ended copy of a JavaScript text in its own block (free it).
  function cString(text) {
    const n = m.lengthBytesUTF8(text) + 1;
    const p = m._malloc(n);
    m.stringToUTF8(text, p, n);
    return p;
  }
  function heapU8() { return new Uint8Array(m.HEAPU8.buffer); }
  function latin1ToBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c > 255) throw new Error(`The text holds a character that is not a byte (code ${c}) at ${i}`);
      bytes[i] = c;
    }
    return bytes;
  }
  function bytesToLatin1(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 8192) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return s;
  }
  const lastMessage = (h) => m.UTF8ToString(call("q3_last_message")(h));
  const codeText = (code) => m.UTF8ToString(call("q3_error_message")(code));
  function fail(h, code) {
    const text = lastMessage(h) || codeText(code);
    const e = new Error(text);
    e.code = code;
    throw e;
  }

  // The inputs' names, types and ranges, from the library.
  const described = new Map();
  {
    const count = call("q3_input_count")();
    const info = m._malloc(64);
    for (let i = 0; i < count; i++) {
      call("q3_describe_input")(i, info);
      const i32 = (k) => m.HEAP32[(info >> 2) + k];
      const ptr = (k) => m.HEAPU32 ? m.HEAPU32[(info >> 2) + k] : (m.HEAP32[(info >> 2) + k] >>> 0);
      const d = {
        name: m.UTF8ToString(ptr(0)), type: i32(1),
        layerFirst: i32(2), layerLast: i32(3), indexFirst: i32(4), indexLast: i32(5),
        maxLength: i32(6), units: m.UTF8ToString(ptr(7)), sensitivityGroup: i32(8),
      };
      described.set(d.name, d);
    }
    m._free(info);
  }

  const registry = typeof FinalizationRegistry === "function"
    ? new FinalizationRegistry((h) => call("q3_close")(h)) : null;

  class Inputs {
    #h;
    constructor(handle) {
      this.#h = handle;
      registry?.register(this, handle, this);
    }
    get handle() {
      if (!this.#h) throw new Error("These inputs were closed");
      return this.#h;
    }
    close() {
      if (this.#h) {
        registry?.unregister(this);
        call("q3_close")(this.#h);
        this.#h = 0;
      }
    }
    copy() {
      const out = scratchOf(8);
      const code = call("q3_copy")(this.handle, out);
      const h = m.HEAP32[out >> 2];
      if (code) fail(h, code);
      return new Inputs(h);
    }
    describe(name) {
      const d = described.get(name);
      if (!d) throw new Error(`No input is named "${name}"`);
      return d;
    }
    get(name, layer = 0, index = 0) {
      const d = this.describe(name);
      const n = cString(name);
      try {
        if (d.type === TEXT) {
          const size = d.maxLength * 4 + 8;
          const buf = m._malloc(size);
          try {
            const code = call("q3_get_text")(this.handle, n, layer, index, buf, size);
            if (code) fail(this.handle, code);
            return m.UTF8ToString(buf);
          } finally { m._free(buf); }
        }
        const out = scratchOf(8);
        const code = call("q3_get")(this.handle, n, layer, index, out);
        if (code) fail(this.handle, code);
        return m.HEAPF64[out >> 3];
      } finally { m._free(n); }
    }
    set(name, layer, index, value) {
      const d = this.describe(name);
      const n = cString(name);
      try {
        let code;
        if (d.type === TEXT) {
          const t = cString(String(value));
          try { code = call("q3_set_text")(this.handle, n, layer, index, t); } finally { m._free(t); }
        } else {
          code = call("q3_set")(this.handle, n, layer, index, Number(value));
        }
        if (code) fail(this.handle, code);
      } finally { m._free(n); }
    }
    // The messages of the checks a run makes first; [] when the inputs pass.
    check() {
      const size = 1 << 16;
      const buf = m._malloc(size);
      try {
        const code = call("q3_check")(this.handle, buf, size);
        if (code === 0) return [];
        const text = m.UTF8ToString(buf) || lastMessage(this.handle);
        return text.split("\n").filter((l) => l.length > 0);
      } finally { m._free(buf); }
    }
  }

  function read(text) {
    const bytes = typeof text === "string" ? latin1ToBytes(text) : new Uint8Array(text);
    const p = m._malloc(bytes.length + 1);
    heapU8().set(bytes, p);
    const out = scratchOf(8);
    const code = call("q3_open_text")(p, bytes.length, out);
    m._free(p);
    const h = m.HEAP32[out >> 2];
    if (code) {
      const message = lastMessage(h) || codeText(code);
      call("q3_close")(h);
      const e = new Error(message);
      e.code = code;
      throw e;
    }
    const inputs = new Inputs(h);
    inputs.notice = lastMessage(h);
    return inputs;
  }

  function defaults() {
    const out = scratchOf(8);
    const code = call("q3_new")(out);
    const h = m.HEAP32[out >> 2];
    if (code) fail(h, code);
    return new Inputs(h);
  }

  // The file's bytes as the program writes them.
  function writeBytes(inputs) {
    const h = inputs.handle;
    const len = scratchOf(8);
    let code = call("q3_save_text")(h, 0, 0, len);
    if (code) fail(h, code);
    const n = m.HEAPU32 ? m.HEAPU32[len >> 2] : m.HEAP32[len >> 2] >>> 0;
    const buf = m._malloc(n + 1);
    try {
      code = call("q3_save_text")(h, buf, n + 1, 0);
      if (code) fail(h, code);
      return heapU8().slice(buf, buf + n);
    } finally { m._free(buf); }
  }
  const write = (inputs) => bytesToLatin1(writeBytes(inputs));

  function profilesOf(h, set) {
    const points = call("q3_point_count")(h);
    const buf = m._malloc(Math.max(points, 1) * 8);
    const result = {};
    try {
      for (const column of COLUMNS) {
        const name = cString(column);
        const code = set === undefined
          ? call("q3_profile")(h, name, buf, points)
          : call("q3_set_profile")(h, set, name, buf, points);
        m._free(name);
        if (code) fail(h, code);
        result[column] = new Float64Array(m.HEAPF64.buffer, buf, points).slice();
      }
    } finally { m._free(buf); }
    return result;
  }

  const FIT_FIELDS = ["meanObserved", "meanModelled", "bias", "percentBias", "rmse", "nse", "r2"];
  function fitOf(h, profile, after) {
    const out = scratchOf(80);
    const code = after === undefined ? call("q3_fit")(h, profile, out)
      : call("q3_calibration_fit")(h, after, profile, out);
    if (code) fail(h, code);
    const i32 = (k) => m.HEAP32[(out >> 2) + k];
    const f = { profile: FIT_PROFILES[profile - 1], available: i32(1) === 1, n: i32(2),
      offRiver: i32(3), afterZeroMile: i32(4), notFinite: i32(5) };
    FIT_FIELDS.forEach((k, i) => { f[k] = m.HEAPF64[(out >> 3) + 3 + i]; });
    return f;
  }

  // A copy of the inputs with sensitivity groups scaled first, as a
  // sensitivity run or a calibration scales them: `multipliers` is
  // {group: factor}. The caller closes the copy.
  function scaledCopy(inputs, multipliers) {
    const work = inputs.copy();
    try {
      for (const [group, factor] of Object.entries(multipliers ?? {})) {
        if (factor === 1) continue;
        const code = call("q3web_scale_group")(work.handle, Number(group), factor);
        if (code) fail(work.handle, code);
      }
    } catch (e) { work.close(); throw e; }
    return work;
  }

  // Runs the river. The inputs are not changed: the run works on a copy, so
  // a file saved afterwards is the file as it was edited.
  // `multipliers` ({group: factor}) scales sensitivity groups first, as a
  // sensitivity run or a calibration does.
  function run(inputs, { fit = false, multipliers = null } = {}) {
    const work = scaledCopy(inputs, multipliers);
    try {
      const code = call("q3_run")(work.handle, 0, 0);
      if (code) fail(work.handle, code);
      const result = profilesOf(work.handle);
      if (fit) {
        result.fit = [];
        for (let p = 1; p <= 7; p++) result.fit.push(fitOf(work.handle, p));
      }
      return result;
    } finally { work.close(); }
  }

  // The profiles as the CSV text of --run --csv.
  function csv(inputs, options = {}) {
    const work = scaledCopy(inputs, options.multipliers);
    try {
      let code = call("q3_run")(work.handle, 0, 0);
      if (code) fail(work.handle, code);
      const len = scratchOf(8);
      code = call("q3web_profile_csv")(work.handle, 0, 0, len);
      if (code) fail(work.handle, code);
      const n = m.HEAP32[len >> 2] >>> 0;
      const buf = m._malloc(n + 1);
      try {
        code = call("q3web_profile_csv")(work.handle, buf, n + 1, 0);
        if (code) fail(work.handle, code);
        return bytesToLatin1(heapU8().slice(buf, buf + n));
      } finally { m._free(buf); }
    } finally { work.close(); }
  }

  // The results report of a run, as "Print Results" prints it.
  function report(inputs, fileName = "") {
    const work = inputs.copy();
    const name = cString(fileName);
    try {
      let code = call("q3_run")(work.handle, 0, 0);
      if (code) fail(work.handle, code);
      const len = scratchOf(8);
      code = call("q3web_report")(work.handle, name, 0, 0, len);
      if (code) fail(work.handle, code);
      const n = m.HEAP32[len >> 2] >>> 0;
      const buf = m._malloc(n + 1);
      try {
        code = call("q3web_report")(work.handle, name, buf, n + 1, 0);
        if (code) fail(work.handle, code);
        return bytesToLatin1(heapU8().slice(buf, buf + n));
      } finally { m._free(buf); }
    } finally { m._free(name); work.close(); }
  }

  // Sensitivity sets: percent[k - 1] is the change of group k; the sets
  // start from the river with `multipliers` applied (the baseline set is
  // that river).
  function sensitivity(inputs, percent, { multipliers = null } = {}) {
    const work = scaledCopy(inputs, multipliers);
    try {
      const p = m._malloc(14 * 8);
      for (let k = 0; k < 14; k++) m.HEAPF64[(p >> 3) + k] = Number(percent[k] ?? 0);
      const out = scratchOf(8);
      const code = call("q3_sensitivity")(work.handle, p, out);
      m._free(p);
      if (code) fail(work.handle, code);
      const sets = m.HEAP32[out >> 2];
      const answer = [];
      const cap = m._malloc(256);
      for (let s = 1; s <= sets; s++) {
        call("q3_set_caption")(work.handle, s, cap, 256);
        answer.push({ caption: m.UTF8ToString(cap), profiles: profilesOf(work.handle, s) });
      }
      m._free(cap);
      return answer;
    } finally { work.close(); }
  }

  // Waste load allocation, as --standard VALUE,FROM,TO ... --allocate:
  // standards [{value, from, to}] (at most three); the answer per discharge
  // (and the common factor, discharge 0) with the allowable concentration.
  // With `margin` (percent), as --allocate --margin P. The answer's
  // `summary` is what --allocate --json writes under "allowable": the same
  // answers with the loads (kg/day, lb/day), or `loadsProblem` when the
  // concentration units name no mass per litre.
  const KINDS = ["limited", "no limit", "none meets it"];
  function allocate(inputs, standards, { margin = 0 } = {}) {
    const work = inputs.copy();
    try {
      standards.slice(0, 3).forEach((s, k) => {
        const code = call("q3_set_standard")(work.handle, k + 1, Number(s.value), Number(s.from ?? 0), Number(s.to ?? 0));
        if (code) fail(work.handle, code);
      });
      const out = scratchOf(64);
      let code = margin ? call("q3_allocate_margin")(work.handle, Number(margin), out)
        : call("q3_allocate")(work.handle, out);
      if (code) fail(work.handle, code);
      const discharges = m.HEAP32[out >> 2];
      const answers = [];
      const a = m._malloc(64);
      try {
        for (let d = 0; d <= discharges; d++) {
          code = call("q3_allowable")(work.handle, d, a);
          if (code) fail(work.handle, code);
          const i = a >> 2, f = a >> 3;
          answers.push({ discharge: m.HEAP32[i], reach: m.HEAP32[i + 1], given: m.HEAPF64[f + 1],
            kind: KINDS[m.HEAP32[i + 4]], value: m.HEAPF64[f + 3], standard: m.HEAP32[i + 8],
            mile: m.HEAPF64[f + 5], excess: m.HEAPF64[f + 6] });
        }
      } finally { m._free(a); }
      const len = scratchOf(8);
      code = call("q3_allocation_json")(work.handle, 0, 0, len);
      if (code) fail(work.handle, code);
      const n = m.HEAP32[len >> 2] >>> 0;
      const buf = m._malloc(n + 1);
      try {
        code = call("q3_allocation_json")(work.handle, buf, n + 1, 0);
        if (code) fail(work.handle, code);
        answers.summary = JSON.parse(m.UTF8ToString(buf));
      } finally { m._free(buf); }
      return answers;
    } finally { work.close(); }
  }

  // Monte Carlo bands (as --uncertainty RUNS --vary K=CV --seed S), computed
  // in parts of `chunk` runs so that a caller can show progress between
  // them and stop: returns an object whose step() computes the next part
  // (true while runs remain) and whose finish() gives {column: Float64Array}
  // of the percentile columns ("TotalWater_p5", ...). The runs vary the
  // river with `multipliers` applied, as the sliders have it.
  function uncertainty(inputs, { runs, vary, seed = 1, chunk = 200, multipliers = null }) {
    const work = scaledCopy(inputs, multipliers);
    const groups = Object.keys(vary).map(Number);
    const g = m._malloc(4 * Math.max(groups.length, 1));
    const cv = m._malloc(8 * Math.max(groups.length, 1));
    groups.forEach((k, i) => { m.HEAP32[(g >> 2) + i] = k; m.HEAPF64[(cv >> 3) + i] = Number(vary[k]); });
    const out = m._malloc(8);
    let plan = 0, all = 0, done = 0;
    const free = () => {
      if (all) call("q3_free_uncertainty_part")(all);
      if (plan) call("q3_free_uncertainty_plan")(plan);
      m._free(g); m._free(cv); m._free(out);
      all = plan = 0;
      work.close();
    };
    try {
      const code = call("q3_plan_uncertainty")(work.handle, runs, g, cv, groups.length, seed >>> 0, Math.floor(seed / 2 ** 32) >>> 0, out); // a 64-bit seed goes as two halves
      if (code) fail(work.handle, code);
      plan = m.HEAP32[out >> 2];
    } catch (e) { free(); throw e; }
    return {
      get done() { return done; },
      runs,
      step() {
        const count = Math.min(chunk, runs - done);
        if (count <= 0) return false;
        const code = call("q3_uncertainty_runs")(work.handle, plan, done, 0, count, 0, 1, out);
        if (code) { const e = new Error(lastMessage(work.handle)); free(); throw e; }
        const part = m.HEAP32[out >> 2];
        if (!all) all = part;
        else {
          const c = call("q3_merge_uncertainty_parts")(work.handle, all, part);
          call("q3_free_uncertainty_part")(part);
          if (c) { const e = new Error(lastMessage(work.handle)); free(); throw e; }
        }
        done += count;
        return done < runs;
      },
      finish() {
        try {
          const code = call("q3_finish_uncertainty")(work.handle, plan, all, 1);
          if (code) fail(work.handle, code);
          const columns = {};
          const n = call("q3_uncertainty_column_count")(work.handle);
          const points = call("q3_point_count")(work.handle);
          const name = m._malloc(128), buf = m._malloc(8 * Math.max(points, 1));
          for (let i = 0; i < n; i++) {
            call("q3_uncertainty_column_name")(work.handle, i, name, 128);
            const column = m.UTF8ToString(name);
            call("q3_uncertainty_profile")(work.handle, name, buf, points);
            columns[column] = new Float64Array(m.HEAPF64.buffer, buf, points).slice();
          }
          m._free(name); m._free(buf);
          return columns;
        } finally { free(); }
      },
      cancel: free,
    };
  }

  // Automatic calibration, as --calibrate GROUPS --seed S --bounds LOW,HIGH:
  // the multipliers of the groups (in their order) that fit the observed
  // data best, the misfit before and after, the fit statistics of both runs.
  // The inputs are not changed (applyMultipliers() applies the answer).
  // onProgress(runs, best) is called now and then; it stops the calibration
  // by answering false, or by aborting `signal` (an AbortError then), or by
  // throwing (that error then). Nothing else can reach a calibration while it
  // runs: a caller that must stop it at any time runs it in a worker (the
  // page does) and ends the worker.
  // A calibration call on a copy of the inputs: `calibrationCall(handle,
  // groups, n, lower, upper, seedLow, seedHigh)` makes it; then `read(handle)`.
  function calibration(inputs, groups, { seed, lower = 0.1, upper = 10, onProgress, signal } = {}, calibrationCall, read) {
    const list = [...groups].map(Number);
    const given = seed ?? call("q3web_default_calibration_seed")();
    if (!(Number.isSafeInteger(given) && given >= 0)) throw new Error(`The seed must be a whole number from 0 to ${Number.MAX_SAFE_INTEGER}`);
    const work = inputs.copy();
    const g = m._malloc(4 * Math.max(list.length, 1));
    list.forEach((k, i) => { m.HEAP32[(g >> 2) + i] = k; });
    const before = m.onCalibrationProgress;
    m.calibrationProgressError = undefined;
    m.onCalibrationProgress = (runs, best) => {
      if (signal?.aborted) return false;
      const go = onProgress?.(runs, best);
      return go !== false && !signal?.aborted;
    };
    try {
      signal?.throwIfAborted?.();
      const code = calibrationCall(work.handle, g, list.length, Number(lower), Number(upper),
        given % 2 ** 32, Math.floor(given / 2 ** 32)); // a 64-bit seed goes as two halves
      if (code) {
        if (m.calibrationProgressError !== undefined) throw m.calibrationProgressError;
        signal?.throwIfAborted?.();
        fail(work.handle, code);
      }
      return read(work.handle, { groups: list, seed: given, lower: Number(lower), upper: Number(upper) });
    } finally {
      m.onCalibrationProgress = before;
      m.calibrationProgressError = undefined;
      m._free(g);
      work.close();
    }
  }
  // The answer a calibration left in the handle.
  function calibrationResult(h, settings) {
    const out = scratchOf(8);
    const multipliers = settings.groups.map((_, i) => {
      const c = call("q3_calibration_multiplier")(h, i, out);
      if (c) fail(h, c);
      return m.HEAPF64[out >> 3];
    });
    const objective = (after) => {
      const c = call("q3_calibration_objective")(h, after, out);
      if (c) fail(h, c);
      return m.HEAPF64[out >> 3];
    };
    const objectiveBefore = objective(0), objectiveAfter = objective(1);
    const c = call("q3_calibration_runs")(h, out);
    if (c) fail(h, c);
    const runs = m.HEAP32[out >> 2];
    const fits = (after) => FIT_PROFILES.map((_, p) => fitOf(h, p + 1, after));
    return { ...settings, multipliers, objectiveBefore, objectiveAfter, runs, before: fits(0), after: fits(1) };
  }
  function calibrateNow(inputs, groups, options = {}) {
    return calibration(inputs, groups, options, call("q3web_calibrate"), calibrationResult);
  }
  // In parts, for workers that share nothing: calibrationStarts() runs
  // starts first..first+count-1 of the 16 (a Float64Array of what each
  // found), finishCalibration() makes calibrate's answer, the same bits,
  // from all of them in order (the arrays of the parts put together).
  const CALIBRATION_STARTS = 16;
  function calibrationStarts(inputs, groups, { first, count, ...options }) {
    const size = (3 + [...groups].length) * count;
    const out = m._malloc(8 * Math.max(size, 1));
    try {
      return calibration(inputs, groups, options,
        (...a) => call("q3web_calibration_starts")(...a, first, count, out),
        () => new Float64Array(m.HEAPF64.buffer, out, size).slice());
    } finally { m._free(out); }
  }
  function finishCalibration(inputs, groups, starts, options = {}) {
    const size = (3 + [...groups].length) * CALIBRATION_STARTS;
    if (starts.length !== size) throw new Error(`A calibration is finished from all its ${CALIBRATION_STARTS} starts`);
    const p = m._malloc(8 * size);
    try {
      new Float64Array(m.HEAPF64.buffer, p, size).set(starts);
      return calibration(inputs, groups, { ...options, onProgress: undefined, signal: undefined },
        (...a) => call("q3web_calibration_finish")(...a, p), calibrationResult);
    } finally { m._free(p); }
  }
  async function calibrate(inputs, groups, options = {}) {
    return calibrateNow(inputs, groups, options);
  }

  // Multiplies what each group varies by its multiplier in `inputs` itself,
  // as the program writes the calibrated inputs.
  function applyMultipliers(inputs, groups, multipliers) {
    groups.forEach((group, i) => {
      const code = call("q3web_scale_group")(inputs.handle, Number(group), multipliers[i]);
      if (code) fail(inputs.handle, code);
    });
  }

  // The inputs as they travel to a worker: the file's bytes, and the exact
  // value of every number whose 15 digits in the file do not give it back
  // (a value scaled by a calibration, say). arrive() gives them again, bit
  // for bit.
  const numberCells = [];
  for (const d of described.values()) {
    if (d.type !== NUMBER) continue;
    for (let layer = d.layerFirst; layer <= d.layerLast; layer++) {
      for (let index = d.indexFirst; index <= d.indexLast; index++) numberCells.push([d.name, layer, index]);
    }
  }
  const cNames = new Map();
  const cName = (name) => { let p = cNames.get(name); if (!p) { p = cString(name); cNames.set(name, p); } return p; };
  function numbersOf(h, into) {
    const out = scratchOf(8);
    numberCells.forEach(([name, layer, index], i) => {
      into[i] = call("q3_get")(h, cName(name), layer, index, out) ? NaN : m.HEAPF64[out >> 3];
    });
    return into;
  }
  function travel(inputs) {
    const bytes = writeBytes(inputs);
    const back = read(bytes);
    try {
      const mine = numbersOf(inputs.handle, new Float64Array(numberCells.length));
      const read_ = numbersOf(back.handle, new Float64Array(numberCells.length));
      const corrections = [];
      const a = new BigInt64Array(mine.buffer), b = new BigInt64Array(read_.buffer);
      for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) corrections.push([...numberCells[i], mine[i]]);
      return { bytes, corrections };
    } finally { back.close(); }
  }
  function arrive({ bytes, corrections }) {
    const inputs = read(bytes);
    for (const [name, layer, index, value] of corrections) inputs.set(name, layer, index, value);
    return inputs;
  }

  // The sensitivity groups offered at a complexity: [{group, label}].
  function groups(complexity) {
    const count = call("q3web_group_count")(complexity);
    const buf = m._malloc(128);
    const list = [];
    for (let i = 0; i < count; i++) {
      const group = call("q3web_group")(complexity, i, buf, 128);
      list.push({ group, label: m.UTF8ToString(buf) });
    }
    m._free(buf);
    return list;
  }

  return {
    read, write, groups, csv, allocate, uncertainty, report, writeBytes, defaults, run, sensitivity, Inputs,
    calibrate, calibrateNow, calibrationStarts, finishCalibration, calibrationStartCount: CALIBRATION_STARTS, applyMultipliers, travel, arrive,
    inputNames: () => [...described.keys()],
    describe: (name) => described.get(name),
    version: () => m.UTF8ToString(call("q3_version")()),
    defaultCalibrationSeed: () => call("q3web_default_calibration_seed")(),
    bytesToText: bytesToLatin1, textToBytes: latin1ToBytes,
  };
}
