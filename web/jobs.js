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

  // As quelma3.calibrate, in the worker: a promise of the same answer.
  // onProgress(runs, best).
  function calibrate(inputs, groups, { seed, lower = 0.1, upper = 10, onProgress, signal } = {}) {
    return start({ kind: "calibrate", inputs: q.travel(inputs), groups: [...groups].map(Number), seed, lower, upper },
      { signal, onProgress: onProgress && ((m) => onProgress(m.runs, m.best)) });
  }

  // Monte Carlo bands as quelma3.uncertainty gives them when finished (the
  // percentile columns), in the worker. onProgress(done, runs).
  function uncertainty(inputs, { runs, vary, seed = 1, chunk = 200, multipliers = null, onProgress, signal }) {
    return start({ kind: "uncertainty", inputs: q.travel(inputs), runs, vary, seed, chunk, multipliers },
      { signal, onProgress: onProgress && ((m) => onProgress(m.done, m.runs)) });
  }

  return { calibrate, uncertainty };
}
