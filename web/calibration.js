// The page's automatic calibration: the groups ticked, the bounds and the
// seed, run in the worker (web/jobs.js) with its progress and a Cancel; the
// multipliers found are applied to the inputs as the program writes the
// calibrated inputs (each group's inputs multiplied), as one step that Undo
// takes back.

export function setUpCalibration({ q, jobs, doc, status, render, snapshot, complexity }) {
  const $ = (id) => document.getElementById(id);
  const ticked = new Set();
  let running = null; // the AbortController of the calibration under way

  // The groups of the river's complexity, as the sensitivity screen offers them.
  function renderGroups() {
    const offered = q.groups(complexity());
    for (const g of [...ticked]) if (!offered.some((o) => o.group === g)) ticked.delete(g);
    $("cal-groups").replaceChildren(...offered.map(({ group, label }) => {
      const row = document.createElement("label");
      const box = document.createElement("input");
      box.type = "checkbox";
      box.dataset.calGroup = String(group);
      box.checked = ticked.has(group);
      row.append(box, ` ${group} ${label}`);
      return row;
    }));
  }
  $("cal-groups").addEventListener("change", (e) => {
    const g = Number(e.target.dataset?.calGroup);
    if (!g) return;
    if (e.target.checked) ticked.add(g); else ticked.delete(g);
  });
  $("cal-seed").value = String(q.defaultCalibrationSeed());

  function showResult(r) {
    const t = $("cal-result");
    t.replaceChildren();
    const head = t.createTHead().insertRow();
    for (const h of ["Group", "Parameter", "Multiplier"]) {
      const th = document.createElement("th"); th.textContent = h; head.append(th);
    }
    const body = t.createTBody();
    const labels = new Map(q.groups(complexity()).map((g) => [g.group, g.label]));
    r.groups.forEach((g, i) => {
      const m = r.multipliers[i];
      // A multiplier held at a bound may want wider bounds, as the program says.
      const bound = m <= r.lower * (1 + 1e-6) ? " (at the lower bound)" : m >= r.upper * (1 - 1e-6) ? " (at the upper bound)" : "";
      const tr = body.insertRow();
      for (const v of [g, labels.get(g) ?? "", `${m.toPrecision(7)}${bound}`]) tr.insertCell().textContent = v;
    });
    const foot = t.createTFoot().insertRow().insertCell();
    foot.colSpan = 3;
    foot.textContent = `Objective (the sum of 1 - NSE): ${r.objectiveBefore.toPrecision(6)} before, ` +
      `${r.objectiveAfter.toPrecision(6)} after; ${r.runs} model runs, seed ${r.seed}`;
  }

  function idle() {
    running = null;
    $("cal-start").disabled = false;
    $("cal-cancel").disabled = true;
    $("cal-progress").value = 0;
  }

  async function calibrateNow() {
    const groups = [...ticked].sort((a, b) => a - b);
    const lower = Number($("cal-lower").value), upper = Number($("cal-upper").value);
    const seed = Number($("cal-seed").value);
    if (!groups.length) { status("Tick the groups to calibrate", "error"); return; }
    if (!(Number.isFinite(lower) && Number.isFinite(upper) && lower > 0 && lower < upper)) {
      status("The bounds on the multipliers must be finite with 0 < low < high", "error");
      return;
    }
    if (!(Number.isSafeInteger(seed) && seed >= 0)) { status("The seed must be a whole number, 0 or more", "error"); return; }
    // The river as it is now; what is applied at the end must be this river.
    const before = snapshot();
    running = new AbortController();
    $("cal-start").disabled = true;
    $("cal-cancel").disabled = false;
    // The number of runs a calibration makes is not known ahead (the
    // refinement stops when it has converged): the bar moves without an end,
    // beside the runs so far and the best misfit, as the program's progress
    // line shows them.
    $("cal-progress").removeAttribute("value");
    status("Calibrating…");
    const started = performance.now();
    let r;
    try {
      r = await jobs.calibrate(doc.inputs, groups, {
        seed, lower, upper, signal: running.signal,
        onProgress: (runs, best) => status(`Calibrating: ${runs} model runs, objective ${best.toPrecision(6)}`),
      });
    } catch (e) {
      idle();
      status(e.name === "AbortError" ? "Calibration cancelled" : e.message, e.name === "AbortError" ? "" : "error");
      return;
    }
    const seconds = (performance.now() - started) / 1000;
    idle();
    showResult(r);
    window.quelma3Page.calibration = { ...r, seconds };
    if (snapshot() !== before) {
      status("The river changed while it was calibrated: the multipliers were not applied", "error");
      return;
    }
    const calibrated = doc.inputs.copy();
    q.applyMultipliers(calibrated, r.groups, r.multipliers);
    const problems = calibrated.check();
    if (problems.length) {
      calibrated.close();
      status(`The calibrated inputs would not pass the input checks, so they were not applied: ${problems.join("; ")}`, "error");
      return;
    }
    doc.undo.push(before);
    doc.redo.length = 0;
    doc.inputs.close();
    doc.inputs = calibrated;
    // The sliders of the calibrated groups start again from the new inputs.
    for (const g of r.groups) delete doc.multipliers[g];
    render();
    status(`Calibrated in ${seconds.toFixed(2)} s: the multipliers were applied to the inputs (Undo takes them back)`);
  }

  $("cal-start").addEventListener("click", calibrateNow);
  $("cal-cancel").addEventListener("click", () => running?.abort());
  return { render: renderGroups };
}
