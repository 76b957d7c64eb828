import type { ShellBridge, ShellEvent } from "../../../src/foundation/bridge/shell";

export interface FakeShell {
  calls: Array<{ cmd: string; args: Record<string, unknown> | undefined }>;
  emit(name: string, payload: unknown): void;
  remove(): void;
}

type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

/** Installs a shell bridge whose commands answer from `answers` (a thrown Error rejects). */
export function installFakeShell(answers: Record<string, Answer> = {}): FakeShell {
  const calls: FakeShell["calls"] = [];
  const listeners = new Map<string, Set<(event: ShellEvent) => void>>();
  const bridge: ShellBridge = {
    core: {
      async invoke(cmd, args) {
        calls.push({ cmd, args });
        if (!(cmd in answers)) throw new Error(`Command ${cmd} not found`);
        const answer = answers[cmd];
        const value = typeof answer === "function" ? await (answer as (a: unknown) => unknown)(args) : answer;
        if (value instanceof Error) throw value;
        return value;
      },
    },
    event: {
      async listen(name, handler) {
        const set = listeners.get(name) ?? new Set();
        set.add(handler as (event: ShellEvent) => void);
        listeners.set(name, set);
        return () => set.delete(handler as (event: ShellEvent) => void);
      },
      async emit() {},
      async emitTo() {},
    },
  };
  window.__ZUVI_SHELL__ = bridge;
  return {
    calls,
    emit(name, payload) {
      for (const handler of listeners.get(name) ?? []) handler({ event: name, payload });
    },
    remove() {
      delete window.__ZUVI_SHELL__;
    },
  };
}
