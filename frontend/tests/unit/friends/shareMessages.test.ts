// The structured sharing messages (strict readers: anything else stays a plain text), the
// device-name rule and the resend countdown the SMS answer asks for.
import { describe, expect, it } from "vitest";
import {
  normalizeDeviceName,
  readShareRequest,
  readShareResult,
  resendSeconds,
  writeShareRequest,
  writeShareResult,
} from "../../../src/friends/sharing/shareMessages";

const request = (fields: Record<string, unknown>) => JSON.stringify({ zuviFriendShareRequest: 1, id: "req-1", permissions: ["device"], ...fields });
const result = (fields: Record<string, unknown>) => JSON.stringify({ zuviFriendShareResult: 1, id: "req-1", state: "approved", ...fields });

describe("share request and result messages", () => {
  it("writes the defaults and reads back what it wrote", () => {
    const written = writeShareRequest({ id: "req-1", reason: "r".repeat(600) });
    expect(JSON.parse(written)).toEqual({
      zuviFriendShareRequest: 1, id: "req-1", permissions: ["device", "workspace", "files"], scope: { mode: "any" }, workspaceCreate: false, reason: "r".repeat(500),
    });
    expect(readShareRequest(written)?.permissions).toEqual(["device", "workspace", "files"]);
    expect(JSON.parse(writeShareResult("req-1", "denied"))).toEqual({ zuviFriendShareResult: 1, id: "req-1", state: "denied" });
    const many = Array.from({ length: 20 }, (_, n) => `PC ${n}`);
    expect(readShareResult(writeShareResult("req-1", "approved", many))?.devices).toHaveLength(16);
  });

  it.each([
    ["admin among the permissions", request({ permissions: ["device", "admin"] })],
    ["no permissions", request({ permissions: [] })],
    ["five permissions", request({ permissions: ["device", "workspace", "files", "workspace-create", "device"] })],
    ["marker 2", request({ zuviFriendShareRequest: 2 })],
    ["an id that is no identifier", request({ id: "../x" })],
    ["leading blank", ` ${request({})}`],
    ["not JSON", "{zuviFriendShareRequest: 1"],
  ])("keeps a request with %s as plain text", (_case, text) => expect(readShareRequest(text)).toBeNull());

  it("cuts a read reason to 2,000 characters and drops a scope that is no object", () => {
    const read = readShareRequest(request({ reason: "x".repeat(2_500), scope: "all" }))!;
    expect(read.reason).toHaveLength(2_000);
    expect(read.scope).toEqual({ mode: "any" });
  });

  it.each([["pending"], ["APPROVED"], [undefined]])("keeps a result in state %j as plain text", (state) => {
    expect(readShareResult(result({ state }))).toBeNull();
  });
});

describe("device names", () => {
  it.each([
    ["Studio PC", "Studio PC"],
    ["  书房电脑  ", "书房电脑"],
    ["dev-7f3a", null],
    ["box 192.168.1.2", null],
    ["fe80::1", null],
    ["[fe80::1%eth0]", null],
    ["0123456789abcdef0123456789abcdef01234567", null],
    ["", null],
    ["a".repeat(65), null],
    ["name\u200bhidden", null],
    ["release 1.2.3", "release 1.2.3"],
    ["10:30 meeting", "10:30 meeting"],
  ])("%j → %j", (name, shown) => expect(normalizeDeviceName(name, "dev-7f3a")).toBe(shown));
});

describe("the SMS resend countdown", () => {
  it.each([
    [{ resendAfterSeconds: 900 }, 300],
    [{ resendAfterSeconds: 45 }, 45],
    [{ resendAfterSeconds: 0 }, 60],
    [{ resendAfterSeconds: -5 }, 60],
    [{}, 60],
    [null, 60],
  ])("%j counts %i s", (answer, seconds) => expect(resendSeconds(answer)).toBe(seconds));
});
