// A cloud app's configuration in a real frame on the app's own origin (`<id>.localhost`): posted
// there after the frame loads and again when the app asks, never answered for a message from
// another window.
import { describe, expect, it } from "vitest";
import { presetFakeShell, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["daemon"] });

interface FrameMessage {
  origin: string;
  data: { type?: string; cloudIdentity?: string; cloudGeneration?: number };
}

describe("cloud app configuration in a frame", () => {
  it("reaches the app's own origin and answers only the app's own window", async () => {
    await bed.fakes.control("daemon", "reset", {});
    await bed.fakes.control("daemon", "login", { user: { id: "10001" } });
    await bed.fakes.control("daemon", "storage", {
      apps: [{ manifest: { id: "notes", name: "笔记", services: ["cloud.zuvi.supabase"], ownerUserId: "10001" }, status: "foreground" }],
    });
    const page = await bed.newPage();
    await presetFakeShell(page, bed.serviceShellAnswers());
    await bed.openHarness(page);
    const hostOrigin = new URL(bed.server.url).origin;
    await page.evaluate(async () => {
      const { apps, auth, bridge } = window.__harness;
      await bridge.whenDesktopRuntimeKnown();
      auth.sessionTokens.set(`h.${btoa(JSON.stringify({ sub: "10001", iss: "acct" }))}.s`, 3600);
      const frame = document.createElement("iframe");
      frame.src = apps.pluginUiUrl("notes");
      frame.id = "app-frame";
      document.body.append(frame);
      apps.attachCloudConfigInjector(frame, { manifest: { id: "notes", services: ["cloud.zuvi.supabase"], ownerUserId: "10001" } });
    });

    const received = async () =>
      (await bed.fakes.requests("daemon")).filter((request) => request.path === "/ext/notes/ui/__messages").map((request) => request.body as FrameMessage);
    const uiOpens = async () => (await bed.fakes.requests("daemon")).filter((request) => request.method === "POST" && request.path === "/ext/notes/ui-open").length;
    await expect.poll(async () => (await received()).length, { timeout: 10_000 }).toBe(1);
    expect((await received())[0]).toMatchObject({ origin: hostOrigin, data: { type: "zuvi:cloud:config", cloudIdentity: "10001", cloudGeneration: 0 } });
    const frameUrl = await page.locator("#app-frame").getAttribute("src");
    expect(new URL(frameUrl!).host).toBe(`notes.localhost:${new URL(bed.fakes.addresses.daemon!.url).port}`);

    // Another window's request is ignored; the app's own is answered from the cache.
    await page.evaluate(() => window.postMessage({ type: "zuvi:cloud:requestConfig" }, "*"));
    const app = page.frame({ url: /notes\.localhost/ })!;
    await app.evaluate(() => (window as unknown as { zuviAsk(message: unknown): void }).zuviAsk({ type: "zuvi:cloud:requestConfig" }));
    await expect.poll(async () => (await received()).length).toBe(2);
    // Had the stray request been answered, its delivery would have come before the app's: one
    // more ask from the app then makes three, not four.
    await app.evaluate(() => (window as unknown as { zuviAsk(message: unknown): void }).zuviAsk({ type: "zuvi:cloud:requestConfig" }));
    await expect.poll(async () => (await received()).length).toBe(3);
    expect((await received()).every((message) => message.origin === hostOrigin && message.data.type === "zuvi:cloud:config")).toBe(true);
    expect(await uiOpens()).toBe(1);
    await page.close();
  });
});
