// The page's worker: automatic calibration and Monte Carlo bands, off the
// page's thread, so that the page answers while they run. scripts/build-web.sh
// puts this script behind the engine's glue and quelma3.js and carries the
// whole as a text inside the page's script (see web/jobs.js for why).
//
// The page sends one message: the compiled engine (a WebAssembly.Module,
// which a worker may receive but not fetch from a file:// page) and the job.
// The worker answers with {type: "progress", ...} now and then and ends with
// {type: "done", result} or {type: "error", message}. To stop a job the page
// ends the worker.
/* global createQuelma3Engine, makeQuelma3 */

async function engineFrom(module) {
  return createQuelma3Engine({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module),
        (e) => postMessage({ type: "error", message: `The engine could not start: ${e.message}` }));
      return {};
    },
  });
}

const jobs = {
  calibrate(q, job) {
    const inputs = q.arrive(job.inputs);
    return q.calibrateNow(inputs, job.groups, {
      seed: job.seed, lower: job.lower, upper: job.upper,
      onProgress: (runs, best) => postMessage({ type: "progress", runs, best }),
    });
  },
  // Some of a calibration's starts (see jobs.js).
  calibrationStarts(q, job) {
    const inputs = q.arrive(job.inputs);
    return { starts: q.calibrationStarts(inputs, job.groups, {
      seed: job.seed, lower: job.lower, upper: job.upper, first: job.first, count: job.count,
      onProgress: (runs, best) => postMessage({ type: "progress", runs, best }),
    }) };
  },
  uncertainty(q, job) {
    const inputs = q.arrive(job.inputs);
    const run = q.uncertainty(inputs, { runs: job.runs, vary: job.vary, seed: job.seed, chunk: job.chunk,
      multipliers: job.multipliers });
    while (run.step()) postMessage({ type: "progress", done: run.done, runs: job.runs });
    postMessage({ type: "progress", done: run.done, runs: job.runs });
    return run.finish();
  },
};

// A message that cannot be received here (an engine this worker may not
// share) must end the job, not leave the page waiting for it.
self.onmessageerror = () => postMessage({ type: "error", message: "The worker could not receive the engine" });

self.onmessage = async ({ data }) => {
  try {
    const q = makeQuelma3(await engineFrom(data.module));
    const work = jobs[data.job.kind];
    if (!work) throw new Error(`No such job: ${data.job.kind}`);
    const result = work(q, data.job);
    // The profiles' arrays go over without a copy.
    const buffers = Object.values(result).filter((v) => v instanceof Float64Array).map((v) => v.buffer);
    postMessage({ type: "done", result }, buffers);
  } catch (e) {
    postMessage({ type: "error", message: e.message });
  }
};
