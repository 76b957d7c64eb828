// Starts the fake engine, daemon and cloud through their one command (a real child process)
// and talks to their control API.
import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// Paths from the module's own file path: under jsdom `URL` is the DOM's class, which Node's
// fileURLToPath does not accept.
const HERE = dirname(fileURLToPath(import.meta.url));
export const FAKE_SERVICES_COMMAND = join(HERE, "../../../tests/fixtures/fake-services/index.mjs");
export const FAKE_SHELL_BRIDGE = join(HERE, "../../../tests/fixtures/fake-shell-bridge.js");

export interface FakeServiceAddresses {
  engine?: { url: string };
  daemon?: { url: string; localToken: string };
  cloud?: { url: string; accountBaseUrl: string; serverBaseUrl: string };
}

export interface LoggedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  url: string;
  headers: Record<string, string>;
  body: unknown;
  at: number;
  /** When the answer was sent. */
  doneAt?: number;
  /** The client gave up before the answer was complete. */
  aborted?: boolean;
}

export interface FakeServices {
  addresses: FakeServiceAddresses;
  control(service: keyof FakeServiceAddresses, action: string, body?: unknown, method?: string): Promise<unknown>;
  requests(service: keyof FakeServiceAddresses): Promise<LoggedRequest[]>;
  /** Waits until the service has logged a `method` request to `path` (for requests the code
   * sends without waiting for the answer) and answers the matching ones. */
  requestsSeen(service: keyof FakeServiceAddresses, method: string, path: string, timeoutMs?: number): Promise<LoggedRequest[]>;
  stop(): Promise<void>;
}

/** The account id (`sub`) of an access token the fake daemon issued, or null. */
export function accessTokenSubject(token: unknown): string | null {
  if (typeof token !== "string") return null;
  try {
    const payload = JSON.parse(Buffer.from(token.split(".")[1] ?? "", "base64url").toString("utf8")) as { sub?: unknown };
    return typeof payload.sub === "string" ? payload.sub : null;
  } catch {
    return null;
  }
}

export async function startFakeServices(args: string[] = []): Promise<FakeServices> {
  const child: ChildProcess = spawn(process.execPath, [FAKE_SERVICES_COMMAND, ...args], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout! });
  const addresses = await new Promise<FakeServiceAddresses>((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`fake services exited early with ${code}`)));
    lines.once("line", (line) => resolve(JSON.parse(line) as FakeServiceAddresses));
  });
  child.removeAllListeners("exit");

  async function control(service: keyof FakeServiceAddresses, action: string, body?: unknown, method?: string) {
    const base = addresses[service]?.url;
    if (!base) throw new Error(`${service} is not running`);
    const response = await fetch(`${base}/__fixture/${action}`, {
      method: method ?? (body === undefined ? "GET" : "POST"),
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return response.json();
  }

  const requests = (service: keyof FakeServiceAddresses) => control(service, "requests") as Promise<LoggedRequest[]>;

  return {
    addresses,
    control,
    requests,
    async requestsSeen(service, method, path, timeoutMs = 10_000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const seen = (await requests(service)).filter((r) => r.method === method && r.path === path);
        if (seen.length) return seen;
        if (Date.now() > deadline) throw new Error(`${service} never saw ${method} ${path}`);
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    },
  };
}
