// Device sharing and the reception instructions through the workspace controller against the fake
// daemon: the SMS countdown, the human check a finish may ask for, what a password finish sends
// and keeps, which device signs an approved request, and the 6,000-byte limit.
import { createRoot } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { friendCommand } from "../../../src/friends/bridge";
import { localFriendSends } from "../../../src/friends/pending";
import { humanCheckRequest, requestHumanProof, type HumanCheckPurpose } from "../../../src/friends/sharing/humanCheck";
import { createFriendsController, type FriendsController } from "../../../src/friends/workspace/friendsController";
import { stubLocalStorage, useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();
const roots: Array<() => void> = [];
const FRIEND = "20001";
const LOCAL = { deviceId: "fixture-device", name: "Fixture PC", local: true, revoked: false, canShare: true, validUntil: null, shares: [] };
const OTHER = { deviceId: "office-box", name: "Office", local: false, revoked: false, canShare: true, validUntil: null, shares: [] };

/** Passes the daemon's puzzle (its gap sits at 200). */
async function solve(purpose: HumanCheckPurpose, target: string): Promise<string | null> {
  const puzzle = (await friendCommand("human.begin", { purpose, target })) as { id: string };
  const answer = (await friendCommand("human.verify", { purpose, target, id: puzzle.id, x: 200 })) as { proof: string };
  return answer.proof;
}

let check: (purpose: HumanCheckPurpose, target: string) => Promise<string | null> = solve;

async function mount(devices: unknown[] = [LOCAL]): Promise<FriendsController> {
  await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: FRIEND, nickname: "阿明" }], devices });
  let controller!: FriendsController;
  roots.push(createRoot((done) => ((controller = createFriendsController({ requestHumanProof: (p, t) => check(p, t) })), done)));
  await controller.refresh(true, true);
  return controller;
}

const logged = async (path: string) => (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === path).map((r) => r.body as Record<string, unknown>);

beforeEach(() => {
  check = solve;
  stubLocalStorage();
});
afterEach(() => {
  for (const dispose of roots.splice(0)) dispose();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("the share ceremony", () => {
  it.each([
    [900, 300],
    [0, 60],
  ])("counts down %i requested seconds as %i", async (asked, counted) => {
    await bed.fakes.control("daemon", "friends/sharing", { resendAfterSeconds: asked });
    const { sharing } = await mount();
    sharing.openShareDialog(LOCAL.deviceId, FRIEND);
    await sharing.startClientShare(FRIEND);
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    await sharing.sendClientShareSms();
    expect(sharing.countdown()).toBe(counted);
    expect(sharing.stepNotice()).toBe("codeSent");
    vi.advanceTimersByTime((counted - 1) * 1_000);
    expect(sharing.countdown()).toBe(1);
    vi.advanceTimersByTime(1_000);
    expect(sharing.countdown()).toBe(0);
  });

  it("keeps the ceremony without an error when the check a finish asks for is cancelled, and finishes with a proof", async () => {
    await bed.fakes.control("daemon", "friends/sharing", { humanRequired: true });
    const { sharing, notice } = await mount();
    sharing.openShareDialog(LOCAL.deviceId, FRIEND);
    await sharing.startClientShare(FRIEND);
    const ceremony = sharing.ceremony();
    sharing.setMethod("sms");
    sharing.setCode("123456");
    check = async () => null;
    await sharing.submitClientShare();
    expect(sharing.ceremony()).toBe(ceremony);
    expect(sharing.stepError()).toBeNull();
    expect(sharing.busy()).toBe(false);
    check = solve;
    await sharing.submitClientShare();
    const finishes = await logged("/frends/chat/share/client/finish");
    expect(finishes.map((body) => Object.keys(body).sort())).toEqual([
      ["code", "id", "method"],
      ["code", "id", "method"],
      ["code", "humanProof", "id", "method"],
    ]);
    expect(sharing.ceremony()).toBeNull();
    expect(sharing.dialog()).toBeNull();
    expect(notice()).toBe("shared");
  });

  it("sends only {id, method, phone, password} for a password finish and forgets the password", async () => {
    const { sharing } = await mount();
    sharing.openShareDialog(LOCAL.deviceId, FRIEND);
    await sharing.startClientShare(FRIEND);
    sharing.setPhone("138 0013 8000");
    sharing.setPassword("wrong");
    await sharing.submitClientShare();
    expect(sharing.stepError()).toBe("authFailed");
    sharing.setPassword("fixture-password");
    await sharing.submitClientShare();
    const finishes = await logged("/frends/chat/share/client/finish");
    expect(finishes.at(-1)).toEqual({ id: expect.any(String), method: "password", phone: "13800138000", password: "fixture-password" });
    expect(sharing.password()).toBe("");
    expect(sharing.ceremony()).toBeNull();
    const me = (await bed.state()) as unknown as { devices: Array<{ shares: Array<{ peer: string }> }> };
    expect(me.devices[0]!.shares.map((s) => s.peer)).toEqual([FRIEND]);
  });

  it("clears a typed password and code when the dialog closes", async () => {
    const { sharing } = await mount();
    sharing.openShareDialog(LOCAL.deviceId, FRIEND);
    await sharing.startClientShare(FRIEND);
    sharing.setPassword("secret");
    sharing.setCode("654321");
    sharing.closeShareDialog();
    expect([sharing.password(), sharing.code(), sharing.dialog()]).toEqual(["", "", null]);
    await vi.waitFor(async () => expect(await logged("/frends/chat/share/client/cancel")).toHaveLength(1));
  });
});

describe("an account switch during a ceremony", () => {
  it("closes the dialog and the open human check, and forgets what was typed", async () => {
    const { sharing } = await mount();
    sharing.openShareDialog(LOCAL.deviceId, FRIEND);
    await sharing.startClientShare(FRIEND);
    sharing.setPassword("secret");
    const open = requestHumanProof("friend.share.code", sharing.ceremony()!.ceremonyId);
    expect(humanCheckRequest()).not.toBeNull();
    await bed.signIn("10002");
    expect(await open).toBeNull();
    expect(humanCheckRequest()).toBeNull();
    expect([sharing.password(), sharing.dialog(), sharing.ceremony()]).toEqual(["", null, null]);
  });
});

describe("approving a device request", () => {
  it("signs with the local shareable device when only another device is chosen", async () => {
    const controller = await mount([LOCAL, OTHER]);
    const { sharing } = controller;
    sharing.openDeviceRequestPicker("req-1");
    expect(sharing.picker()).toEqual({ requestId: "req-1", selected: [LOCAL.deviceId] });
    sharing.toggleDeviceRequestDevice("req-1", LOCAL.deviceId);
    sharing.toggleDeviceRequestDevice("req-1", OTHER.deviceId);
    sharing.confirmDeviceRequestSelection("req-1", FRIEND);
    expect(sharing.dialog()).toMatchObject({ deviceId: LOCAL.deviceId, peerId: FRIEND, step: "verify", requestCardId: "req-1" });
    await vi.waitFor(() => expect(sharing.ceremony()).not.toBeNull());
    expect(sharing.ceremony()!.selectedDevices.map((d) => d.deviceId)).toEqual([OTHER.deviceId]);
  });

  it("refuses without a local shareable device and stages nothing", async () => {
    const controller = await mount([OTHER]);
    const { sharing } = controller;
    sharing.openDeviceRequestPicker("req-1");
    sharing.confirmDeviceRequestSelection("req-1", FRIEND);
    expect(controller.error()).toBe("deviceRequestNoLocal");
    expect(sharing.dialog()).toBeNull();
    expect(localFriendSends()).toEqual([]);
    expect(await logged("/frends/chat/share/client/begin")).toEqual([]);
  });
});

describe("the AI reception instructions", () => {
  it("loads once, refuses 6,003 bytes before any request, and saves with the revision", async () => {
    const { receptionPolicy: policy } = await mount();
    await vi.waitFor(() => expect(policy.text()).not.toBe(""));
    policy.edit("中".repeat(2_001));
    await policy.save();
    expect(policy.status()).toBe("tooLong");
    expect((await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === "/frends/reception/policy")).toEqual([]);
    policy.edit("中".repeat(2_000));
    await policy.save();
    expect(policy.status()).toBe("saved");
    expect(await logged("/frends/reception/policy")).toEqual([{ revision: 1, prompt: "中".repeat(2_000) }]);
    expect(policy.revision()).toBe(2);
    // A later load (the change feed) leaves the text alone.
    policy.edit("still typing");
    await policy.load();
    expect(policy.text()).toBe("still typing");
  });
});
