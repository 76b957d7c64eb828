// The friends workspace controller against the fake daemon: the diagnostics it copies, the local
// refresh coalescing change notifications, and an account switch in the middle of a full refresh.
import { createEffect, createRoot } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { accountApiBaseUrl } from "../../../src/foundation/bridge";
import { ownerKeyOfToken } from "../../../src/foundation/engine/owner";
import { createFriendsController, type FriendsController } from "../../../src/friends/workspace/friendsController";
import { PREFERENCES_PREFIX } from "../../../src/friends/workspace/preferences";
import { stubLocalStorage, useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();
const roots: Array<() => void> = [];

function mount(): { controller: FriendsController; dispose: () => void; friendIds: string[][] } {
  const friendIds: string[][] = [];
  let controller!: FriendsController;
  const dispose = createRoot((done) => {
    controller = createFriendsController();
    createEffect(() => friendIds.push(controller.friends().map((f) => f.userId)));
    return done;
  });
  roots.push(dispose);
  return { controller, dispose, friendIds };
}

beforeEach(stubLocalStorage);
afterEach(() => {
  for (const dispose of roots.splice(0)) dispose();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const command = (operation: string, params: Record<string, unknown>) => ({ method: "POST", path: "/frends/command", match: { operation, params } });

describe("friends workspace controller", () => {
  it("copies the redacted diagnostics through the shell", async () => {
    bed.useDaemonAt(bed.fakes.addresses.daemon!.url, { desktop_copy_text: true });
    const doctor = {
      realm: "zuvi beta", authorityMode: "server", readyForSetup: true, checks: { cert: true, "has space": false },
      deviceReady: true, deviceReason: "ok", lastError: { code: "friend_offline", status: 503.5, stage: "sync", at: "x" },
      commits: { client: "abcdef0123456", server: "ABCDEF1", account: "not-hex" },
    };
    await bed.fakes.control("daemon", "script", { ...command("doctor", {}), body: { ok: true, data: doctor } });
    const { controller } = mount();
    await controller.refresh();
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-12-17T08:30:00.000Z"));
    await controller.copyDiagnostics();
    const copied = bed.shellCalls().filter((call) => call.cmd === "desktop_copy_text").map((call) => call.args?.text);
    expect(copied).toEqual([
      [
        "{",
        '  "schema": "zuvi.friends.diagnostics/v1",',
        '  "at": "2026-12-17T08:30:00.000Z",',
        '  "ui": {',
        '    "ready": true,',
        '    "ownDeviceCount": 1,',
        '    "errorKey": null,',
        '    "errorCode": null',
        "  },",
        '  "doctor": {',
        '    "realm": null,',
        '    "authorityMode": "server",',
        '    "readyForSetup": true,',
        '    "checks": {',
        '      "cert": true',
        "    },",
        '    "deviceReady": true,',
        '    "deviceReason": "ok",',
        '    "lastError": null,',
        '    "commits": {',
        '      "client": "abcdef012345",',
        '      "server": "ABCDEF1",',
        '      "account": null',
        "    }",
        "  },",
        '  "doctorErrorCode": null',
        "}",
      ].join("\n"),
    ]);
    expect(controller.notice()).toBe("diagnosticsCopied");
  });

  it("runs one more local refresh for any number of change notifications during one", async () => {
    await bed.fakes.control("daemon", "friends/receive", { peer: "20001", text: "你好" });
    const { controller } = mount();
    await controller.refresh();
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    await bed.fakes.control("daemon", "script", {
      ...command("conversations.list", { limit: 100 }), times: 1, delayMs: 1500, body: { ok: true, data: { items: [], unreadCount: 0 } },
    });
    const runs = [controller.refreshLocal()];
    await bed.fakes.requestsSeen("daemon", "POST", "/frends/command");
    for (let i = 0; i < 4; i += 1) runs.push(controller.refreshLocal());
    await Promise.all(runs);
    const lists = (await bed.fakes.requests("daemon")).filter((r) => {
      const body = r.body as { operation?: string; params?: { limit?: number } };
      return body?.operation === "conversations.list" && body.params?.limit === 100;
    });
    expect(lists).toHaveLength(2);
  });

  it("keeps a forced prepare asked for during a running refresh for the run after it", async () => {
    const { controller } = mount();
    await controller.refresh();
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    await bed.fakes.control("daemon", "script", {
      ...command("list", { limit: 100 }), times: 1, delayMs: 800, body: { ok: true, data: { items: [], nextCursor: null } },
    });
    const running = controller.refresh();
    await vi.waitFor(async () => {
      if (!(await bed.fakes.requests("daemon")).some((r) => (r.body as { operation?: string })?.operation === "list")) throw new Error("not yet");
    });
    // The retry of the error line or the "me" view while that refresh still runs.
    await Promise.all([running, controller.refresh(true, true)]);
    const prepares = (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/chat/prepare").map((r) => (r.body as { force?: boolean } | null)?.force === true);
    expect(prepares).toEqual([false, true]);
  });

  it("drops the old account's answers, drafts and selection when the account switches mid-refresh", async () => {
    await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: "20001", nickname: "旧好友" }] });
    const first = mount();
    await first.controller.refresh();
    expect(first.controller.friends().map((f) => f.userId)).toEqual(["20001"]);
    first.controller.select("person:20001");
    first.controller.writeDraft("草稿");
    first.dispose(); // keeps the last view for this account

    const second = mount();
    expect(second.controller.friends().map((f) => f.userId)).toEqual(["20001"]); // painted from the same account's last view
    await second.controller.refresh(true);
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    // The old account's friends answer is on its way when the account switches.
    await bed.fakes.control("daemon", "script", {
      ...command("list", { limit: 100 }), times: 1, delayMs: 400, body: { ok: true, data: { items: [{ userId: "20001", nickname: "旧好友" }], nextCursor: null } },
    });
    void second.controller.refresh(true);
    await vi.waitFor(async () => {
      const asked = (await bed.fakes.requests("daemon")).some((r) => (r.body as { operation?: string })?.operation === "list");
      expect(asked).toBe(true);
    });

    // The new account's stored preferences, under its own scope.
    await bed.fakes.control("daemon", "login", { user: { id: "10002" } });
    const token = ((await (await fetch(`${bed.fakes.addresses.daemon!.url}/auth/token`, {
      method: "POST", headers: { "x-zuvi-local-token": bed.fakes.addresses.daemon!.localToken },
    })).json()) as { access_token: string }).access_token;
    const scope = JSON.stringify([accountApiBaseUrl(), ownerKeyOfToken(token)]);
    localStorage.setItem(PREFERENCES_PREFIX + scope, JSON.stringify({ pinnedConversations: { "person:20009": true }, rightPanelMode: "pinned" }));
    await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: "20009", nickname: "新好友" }] });

    const seenBefore = second.friendIds.length;
    await bed.signIn("10002");
    expect(second.controller.state.selected).toBeNull();
    expect(second.controller.state.drafts).toEqual({});
    expect(second.controller.state.pinnedConversations).toEqual({ "person:20009": true });
    expect(second.controller.state.rightPanelMode).toBe("pinned");
    expect(second.controller.account()).toBe("10002");
    expect(second.controller.friends()).toEqual([]); // nothing of the old account before the new load ends

    await second.controller.refresh();
    expect(second.controller.friends().map((f) => f.userId)).toEqual(["20009"]);
    expect(second.friendIds.slice(seenBefore).flat()).not.toContain("20001");
  });
});
