import { expect, it } from "vitest";
import { routeDaemonNotice } from "../../../src/app";

it.each([
  [{ type: "ext.notice", level: "info", text: "loaded" }, [], ["[ext-notice] loaded"]],
  [{ type: "ext.notice", text: "quiet" }, [], ["[ext-notice] quiet"]],
  [{ type: "ext.notice", level: "warning", text: "slow" }, [["slow", "warning"]], []],
  [{ type: "ext.notice", level: "error", text: "down" }, [["down", "error"]], []],
  [{ type: "ext.notice", level: "debug", text: "provider.respawn" }, [["provider.respawn", "info"]], []],
  [{ type: "ext.notice", level: "info", kind: "auth.link", text: "linked" }, [["linked", "info"]], []],
  [{ type: "ext.notice", level: "error", text: "" }, [], []],
  [{ type: "ext.status.changed", level: "error", text: "x" }, [], []],
])("%j", (event, toasts, logs) => {
  const seen = { toasts: [] as unknown[], logs: [] as string[] };
  routeDaemonNotice(event, { toast: (text, level) => seen.toasts.push([text, level]), log: (line) => seen.logs.push(line) });
  expect(seen).toEqual({ toasts, logs });
});
