// @vitest-environment jsdom
import { fireEvent, render } from "@solidjs/testing-library";
import { describe, expect, it, onTestFinished } from "vitest";
import { AuthGuard, useAuthGuard } from "../../../src/foundation/auth/AuthGuard";
import { flushIo } from "../../support/manualClock";
import { createGateFixture, deferred } from "./gateFixture";

function IssueProbe() {
  const gate = useAuthGuard();
  return <div id="issue">{gate?.issue()?.state ?? "none"}</div>;
}

describe("AuthGuard views", () => {
  it("shows the provider sync line while the description loads, and a retry after a failure", async () => {
    const fixture = createGateFixture({ token: "held" });
    fixture.deps.win = window;
    fixture.auth.refreshToken.mockResolvedValue({ access_token: "t", expires_in: 3600, provider_pending: true });
    const first = deferred<unknown>();
    fixture.auth.getDefaultAIProvider.mockReturnValueOnce(first.promise);
    const view = render(() => (
      <AuthGuard deps={fixture.deps}>
        <IssueProbe />
      </AuthGuard>
    ));
    onTestFinished(() => view.unmount());
    expect(view.container.querySelector("#issue")?.textContent).toBe("none");
    await flushIo();
    const line = () => view.container.querySelector(".zuvi-auth-provider-sync");
    expect(line()?.textContent).toBe("Zuvi.AI 配置正在同步，会话已就绪。");
    expect(line()?.getAttribute("aria-live")).toBe("polite");
    first.reject(new Error("offline"));
    await flushIo();
    expect(line()?.textContent).toContain("Zuvi.AI 配置暂未同步完成。");
    fixture.auth.getDefaultAIProvider.mockResolvedValueOnce("vuzadi");
    fireEvent.click(view.getByText("重试同步"));
    await flushIo();
    expect(line()).toBeNull();
    expect(fixture.deps.applyDefaultAIProvider).toHaveBeenCalledWith("vuzadi");
  });

  it("shows the checking view with its text, then the login panel", async () => {
    const fixture = createGateFixture();
    fixture.deps.win = window;
    const status = deferred<unknown>();
    fixture.auth.getAuthStatus.mockReturnValueOnce(status.promise);
    const view = render(() => (
      <AuthGuard deps={fixture.deps}>
        <IssueProbe />
      </AuthGuard>
    ));
    onTestFinished(() => view.unmount());
    await flushIo();
    const checking = view.container.querySelector(".zuvi-auth-guard.zuvi-auth-checking");
    expect(checking?.querySelector(".zuvi-auth-spinner")).not.toBeNull();
    expect(checking?.textContent).toBe("正在检查本地登录状态…");
    status.resolve({ logged_in: false });
    await flushIo();
    expect(view.container.querySelector(".zuvi-auth-login")).not.toBeNull();
    expect(view.container.querySelector("#issue")).toBeNull();
  });
});
