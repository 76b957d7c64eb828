// Waiting and process helpers shared by the end-to-end scripts. Waits poll the awaited state
// with a limit; nothing sleeps in place of a state.
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until `accept` holds for its value; fails with the last value seen. */
export async function waitFor(what, probe, accept, limitMs) {
  const deadline = Date.now() + limitMs;
  let last;
  let lastError;
  while (Date.now() < deadline) {
    try {
      last = await probe();
      lastError = undefined;
      if (accept(last)) return last;
    } catch (error) {
      lastError = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}; last seen: ${lastError ? lastError.message : JSON.stringify(last)?.slice(0, 1500)}`);
}

/** A TCP port on 127.0.0.1 that nothing listens on now. */
export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** SIGTERM, then SIGKILL when the process is still there after five seconds. */
export async function stopProcess(pid, name, log) {
  if (!pid || !alive(pid)) return;
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  for (let i = 0; i < 50 && alive(pid); i += 1) await sleep(100);
  if (alive(pid)) {
    log(`${name} (${pid}) ignored SIGTERM; killing it`);
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

/**
 * The running processes whose names match `pattern` (the kernel keeps 15 characters of a name):
 * pid, name, CPU seconds so far and, with `memory`, the proportional set size in MB.
 */
export function runningProcesses(pattern, { memory = false } = {}) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      if (!pattern.test(name)) continue;
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      // utime and stime are the 14th and 15th fields of the line, 12th and 13th after the name.
      const process_ = { pid: Number(entry), name, cpu: (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND };
      if (memory) {
        const pss = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${entry}/smaps_rollup`, "utf8"));
        process_.pssMB = pss ? Number(pss[1]) / 1024 : 0;
      }
      found.push(process_);
    } catch {
      // it ended meanwhile
    }
  }
  return found;
}
