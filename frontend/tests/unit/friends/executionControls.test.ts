// The execution controls through the workspace controller against the fake daemon: a slow catalog
// answer for the device the user left never replaces the current device's, and a send captures
// the choice made from the current catalog.
import { createRoot } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFriendsController, type FriendsController } from "../../../src/friends/workspace/friendsController";
import { stubLocalStorage, useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();
const roots: Array<() => void> = [];
const FRIEND = "20001";
const device = (deviceId: string) => ({ deviceId, name: deviceId, local: false, revoked: false, validUntil: 253402300799000, reception: { capability: "agent.session" } });
const LAB_WS = "1".repeat(64);
const labCatalog = { workspaces: [{ id: LAB_WS, name: "Lab WS", description: "" }], models: [], defaults: { workspaceId: null, modelRef: null, thinkingLevel: null } };

beforeEach(stubLocalStorage);
afterEach(() => {
  for (const dispose of roots.splice(0)) dispose();
  vi.unstubAllGlobals();
});

async function mount(): Promise<FriendsController> {
  await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: FRIEND, nickname: "阿明" }], peerDevices: { [FRIEND]: [device("studio"), device("lab")] } });
  await bed.fakes.control("daemon", "friends/sharing", { catalogs: { [`${FRIEND}/lab`]: labCatalog } });
  let controller!: FriendsController;
  roots.push(createRoot((done) => ((controller = createFriendsController()), done)));
  await controller.refresh(true, true);
  return controller;
}

describe("execution controls", () => {
  it("keeps the current device's catalog when a slow answer for the previous one lands, and sends its choice", async () => {
    await bed.fakes.control("daemon", "script", {
      method: "POST", path: "/frends/reception/execution-catalog", match: { to: `${FRIEND}/studio` }, times: 1, delayMs: 300, passThrough: true,
    });
    const controller = await mount();
    const x = controller.execution;
    controller.select(`device:${FRIEND}:${FRIEND}:studio`);
    await vi.waitFor(() => expect(x.catalog()?.loading).toBe(true));
    controller.select(`device:${FRIEND}:${FRIEND}:lab`);
    await vi.waitFor(() => expect(x.catalog()?.catalog?.workspaces.map((w) => w.name)).toEqual(["Lab WS"]));
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(x.catalog()).toMatchObject({ targetKey: `${FRIEND}/lab`, loading: false });
    expect(x.catalog()!.catalog!.workspaces.map((w) => w.name)).toEqual(["Lab WS"]);

    x.choose("workspaceId", LAB_WS);
    const { target, selection } = x.capture(`device:${FRIEND}:${FRIEND}:lab`);
    expect(target).toEqual({ conversationKind: "agent", mode: "new", workspaceId: LAB_WS, sessionId: null, onMissing: "error" });
    expect(selection).toEqual({ catalogRevision: x.catalog()!.revision, workspaceId: LAB_WS, modelRef: null, thinkingLevel: null });
  });
});
