// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { registerProviderListReload } from "../../../src/foundation/engine";
import { runWindowSideEffects } from "../../../src/foundation/engine/windowSideEffects";
import { resetToastsForTests, toastList } from "../../../src/foundation/ui/toast";

afterEach(() => resetToastsForTests());

describe("window side effects of engine events", () => {
  it.each([
    [{ type: "notice", text: "磁盘满了", level: "error" }, [["磁盘满了", "error"]]],
    [{ type: "notice", text: "注意", level: "warning" }, [["注意", "warning"]]],
    [{ type: "notice", text: "去登录", kind: "auth.link" }, [["去登录", "info"]]],
    [{ type: "notice", text: "just so you know", level: "debug" }, []],
    [{ type: "notice", text: "" , level: "error"}, []],
  ])("turns %j into toasts %j", async (event, expected) => {
    const log = vi.spyOn(console, "info").mockImplementation(() => {});
    await runWindowSideEffects(event);
    expect(toastList().map((t) => [t.text, t.level])).toEqual(expected);
    log.mockRestore();
  });

  it("shows the respawn text instead of the notice's own", async () => {
    await runWindowSideEffects({ type: "notice", text: "provider.respawn" });
    expect(toastList()).toHaveLength(1);
    expect(toastList()[0]?.text).not.toBe("provider.respawn");
  });

  it("reloads the provider list for provider changes and completed sign-ins only", async () => {
    const reload = vi.fn();
    const remove = registerProviderListReload(reload);
    await runWindowSideEffects({ type: "config.updated", key: "providers" });
    await runWindowSideEffects({ type: "provider.oauth", state: "completed" });
    await runWindowSideEffects({ type: "provider.oauth", state: "pending" });
    remove();
    expect(reload).toHaveBeenCalledTimes(2);
  });
});
