// Drives Debian's chromium, headless, through its DevTools protocol over a
// pipe (--remote-debugging-pipe): no driver and no package beyond node.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export async function launch({ width = 1400, height = 1000 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "quelma3-chromium-"));
  const args = ["--headless=new", "--remote-debugging-pipe", "--disable-gpu", "--no-first-run",
    "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
    `--window-size=${width},${height}`, "about:blank"];
  // As root chromium refuses to start with its sandbox.
  if (process.getuid?.() === 0) args.unshift("--no-sandbox");
  const child = spawn(process.env.CHROMIUM ?? "chromium", args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  const out = child.stdio[3], inp = child.stdio[4];
  let id = 0, buffer = Buffer.alloc(0);
  const waiting = new Map(), listeners = [];
  inp.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    let end;
    while ((end = buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(buffer.subarray(0, end).toString());
      buffer = buffer.subarray(end + 1);
      if (message.id && waiting.has(message.id)) {
        const { resolve, reject } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(`${message.error.message} ${message.error.data ?? ""}`));
        else resolve(message.result);
      } else {
        for (const l of listeners) l(message);
      }
    }
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  child.on("exit", () => {
    for (const { reject } of waiting.values()) reject(new Error(`chromium ended: ${stderr.slice(-2000)}`));
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const message = { id: ++id, method, params };
    if (sessionId) message.sessionId = sessionId;
    waiting.set(message.id, { resolve, reject });
    out.write(JSON.stringify(message) + "\0");
  });
  const { targetInfos } = await send("Target.getTargets");
  const page = targetInfos.find((t) => t.type === "page");
  const { sessionId } = await send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
  const on = (method, f) => listeners.push((m) => { if (m.method === method && m.sessionId === sessionId) f(m.params); });
  const tab = {
    send: (method, params) => send(method, params, sessionId),
    on,
    async evaluate(expression) {
      const r = await tab.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) {
        throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
      }
      return r.result.value;
    },
    async waitFor(expression, timeout = 20000) {
      const start = Date.now();
      for (;;) {
        if (await tab.evaluate(expression)) return;
        if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${expression}`);
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    async key(key, { code = key, text, modifiers = 0 } = {}) {
      const t = text ?? (key.length === 1 ? key : undefined);
      const vk = { Enter: 13, Tab: 9, Backspace: 8, ArrowDown: 40, ArrowUp: 38, ArrowLeft: 37, ArrowRight: 39, Escape: 27, ".": 190, "-": 189, "+": 187 }[key];
      await tab.send("Input.dispatchKeyEvent", { type: t ? "keyDown" : "rawKeyDown", key, code, text: t, modifiers, windowsVirtualKeyCode: vk ?? (t ? t.toUpperCase().charCodeAt(0) : 0) });
      await tab.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, modifiers, windowsVirtualKeyCode: vk ?? 0 });
    },
    async type(text) { for (const ch of text) await tab.key(ch); },
    // A mouse event at page coordinates (CSS pixels): mousePressed,
    // mouseMoved, mouseReleased; the left button unless told.
    async mouse(type, x, y, { button = type === "mouseMoved" ? "none" : "left", buttons = type === "mousePressed" ? 1 : 0 } = {}) {
      await tab.send("Input.dispatchMouseEvent", { type, x, y, button: buttons && type === "mouseMoved" ? "left" : button, buttons, clickCount: type === "mouseMoved" ? 0 : 1 });
    },
    async screenshot() {
      const { data } = await tab.send("Page.captureScreenshot", { format: "png" });
      return Buffer.from(data, "base64");
    },
    async close() {
      // A browser that does not answer must not hold the test up.
      try { await Promise.race([send("Browser.close"), new Promise((r) => setTimeout(r, 3000))]); } catch { /* already gone */ }
      await Promise.race([exited, new Promise((r) => setTimeout(r, 3000))]);
      if (child.exitCode === null) child.kill("SIGKILL");
      rmSync(profile, { recursive: true, force: true });
    },
  };
  await tab.send("Page.enable");
  await tab.send("Runtime.enable");
  return tab;
}
