// Long work (automatic calibration, Monte Carlo bands) in a Web Worker, so
// that the page never freezes, with progress and a prompt cancel.
//
// The page must work opened from a file, where a browser refuses to start a
// worker from a script file (new Worker("worker.js") is a cross-origin load
// for a file:// page). So the worker's script travels as a text inside the
// page's script (WORKER_SOURCE, made by scripts/build-web.sh) and starts from
// a blob: URL made of it, which the page's Content-Security-Policy allows as
// `worker-src blob:`. The worker fetches nothing: it gets the engine already
// compiled, as a WebAssembly.Module, in its first message.
//
// Each job gets a worker of its own; cancelling ends that worker at once,
// wherever its computation is.

export function makeJobs(q, module, workerSource) {
  let url = null;
  const workerUrl = () => (url ??= URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" })));

  // Runs `job` in a new worker: a promise of its result. onProgress(message)
  // receives the worker's progress messages; aborting `signal` ends the
  // worker and rejects with an AbortError.
  function start(job, { onProgress, signal } = {}) {
    return new Promise((resolve, reject) => {
      if (signal?.aborted) { reject(signal.reason ?? new DOMException("Cancelled", "AbortError")); return; }
      const worker = new Worker(workerUrl());
      const end = () => { worker.terminate(); signal?.removeEventListener("abort", abort); };
      const abort = () => { end(); reject(signal.reason ?? new DOMException("Cancelled", "AbortError")); };
      signal?.addEventListener("abort", abort, { once: true });
      worker.onmessage = ({ data }) => {
        if (data.type === "progress") { onProgress?.(data); return; }
        end();
        if (data.type === "done") resolve(data.result);
        else reject(new Error(data.message));
      };
      worker.onerror = (e) => { e.preventDefault(); end(); reject(new Error(e.message || "The worker failed")); };
      worker.postMessage({ module, job });
    });
  }

  // As quelma3.calibrate, in workers: a promise of the same answer, bit for
  // bit. The 16 starts of the search are shared among up to 8 workers (as
  // many as the processor has cores), each start as the program runs it,
  // and the answer made from all of them here. onProgress(runs, best), of
  // all the workers together.
  async function calibrate(inputs, groups, { seed, lower = 0.1, upper = 10, onProgress, signal } = {}) {
    signal?.throwIfAborted?.();
    const travelled = q.travel(inputs);
    const list = [...groups].map(Number);
    const total = q.calibrationStartCount;
    const workers = Math.max(1, Math.min(8, total, globalThis.navigator?.hardwareConcurrency || 1));
    const parts = [];
    for (let w = 0, first = 0; w < workers; w++) {
      const count = Math.floor((total - first) / (workers - w));
      parts.push([first, count]);
      first += count;
    }
    const runs = parts.map(() => 0), best = parts.map(() => Infinity);
    // Ends every part when the caller cancels or one part fails.
    const stop = new AbortController();
    const cancel = () => stop.abort(signal.reason);
    signal?.addEventListener("abort", cancel, { once: true });
    let found;
    try {
      found = await Promise.all(parts.map(([first, count], w) => start(
        { kind: "calibrationStarts", inputs: travelled, groups: list, seed, lower, upper, first, count },
        { signal: stop.signal, onProgress: (m) => {
          runs[w] = m.runs;
          best[w] = m.best;
          onProgress?.(runs.reduce((a, b) => a + b, 0), Math.min(...best));
        } })));
    } catch (e) {
      stop.abort();
      throw e;
    } finally {
      signal?.removeEventListener("abort", cancel);
    }
    const starts = new Float64Array(found.reduce((n, f) => n + f.starts.length, 0));
    found.reduce((at, f) => { starts.set(f.starts, at); return at + f.starts.length; }, 0);
    // The answer of the river as it was sent, whatever became of `inputs`.
    const river = q.arrive(travelled);
    try {
      return q.finishCalibration(river, list, starts, { seed, lower, upper });
    } finally { river.close(); }
  }

  // Monte Carlo bands as quelma3.uncertainty gives them when finished (the
  // percentile columns), in the worker. onProgress(done, runs).
  function uncertainty(inputs, { runs, vary, seed = 1, chunk = 200, multipliers = null, onProgress, signal }) {
    return start({ kind: "uncertainty", inputs: q.travel(inputs), runs, vary, seed, chunk, multipliers },
      { signal, onProgress: onProgress && ((m) => onProgress(m.done, m.runs)) });
  }

  return { calibrate, uncertainty };
}
