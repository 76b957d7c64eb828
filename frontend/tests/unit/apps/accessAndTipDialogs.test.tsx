// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppAccessPanel } from "../../../src/apps/access/AppAccessPanel";
import { TipDialog } from "../../../src/apps/tip/TipDialog";
import { toastList } from "../../../src/foundation/ui";
import { until } from "../../support/manualClock";
import { useFakeDaemon } from "../support/fakeDaemon";

const { fakes, daemonLog } = useFakeDaemon();

describe("the access panel", () => {
  afterEach(cleanup);

  it("grants by phone, reports a refused number, and says a change took effect when only the reload failed", async () => {
    const onChanged = vi.fn();
    render(() => <AppAccessPanel appId="notes" onChanged={onChanged} />);
    await screen.findByText("暂无授权用户");
    expect(screen.getByRole("button", { name: /公开/ }).getAttribute("aria-pressed")).toBe("true");
    const field = screen.getByPlaceholderText("输入已注册 Zuvi 的手机号");
    expect(screen.getByRole("button", { name: "添加授权" })).toBeDisabled();

    fireEvent.input(field, { target: { value: " 13900000000 " } });
    fireEvent.click(screen.getByRole("button", { name: "添加授权" }));
    expect((await screen.findByRole("alert")).textContent).toBe("该手机号尚未注册 Zuvi");

    fireEvent.input(field, { target: { value: "13800000000" } });
    fireEvent.click(screen.getByRole("button", { name: "添加授权" }));
    expect((await screen.findByRole("status")).textContent).toBe("已添加授权");
    expect(screen.getByText("已授权用户（1）")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "移除 小林 138****0000" })).toBeInTheDocument();
    expect((field as HTMLInputElement).value).toBe("");
    expect(onChanged).toHaveBeenCalledTimes(1);

    await fakes().control("daemon", "script", { method: "GET", path: "/ext/market/access/notes", status: 500, body: { ok: false }, times: 1 });
    fireEvent.click(screen.getByRole("button", { name: /私有/ }));
    await until(() => screen.queryByRole("alert")?.textContent === "修改已生效，但权限列表刷新失败，请点击重试。");
    expect(onChanged).toHaveBeenCalledTimes(2);
    const puts = (await daemonLog()).filter((r) => r.method === "PUT").map((r) => r.body);
    expect(puts).toEqual([{ grantPhone: "13900000000" }, { grantPhone: "13800000000" }, { visibility: "private" }]);
  });

  it("shows an incomplete record as such", async () => {
    await fakes().control("daemon", "script", { method: "GET", path: "/ext/market/access/notes", body: { ok: true, data: { visibility: "internal", grants: [] } } });
    render(() => <AppAccessPanel appId="notes" />);
    expect((await screen.findByRole("alert")).textContent).toContain("权限信息不完整，请重试");
    expect(screen.getByRole("button", { name: "重试" })).toBeInTheDocument();
  });
});

describe("the tip dialog", () => {
  afterEach(cleanup);

  it("checks the amount, keeps the dialog open after a voided tip and sends a new client tip id next", async () => {
    const onClose = vi.fn();
    const onTipped = vi.fn();
    render(() => <TipDialog appId="notes" appName="笔记" authorName="Zuvi" onClose={onClose} onTipped={onTipped} />);
    const field = screen.getByRole("textbox", { name: /自定义/ }) as HTMLInputElement;
    const confirm = screen.getByRole("button", { name: "确认打赏" });
    for (const [text, enabled] of [["10000", true], ["10001", false], ["1e3", false], ["0", false]] as const) {
      fireEvent.input(field, { target: { value: text } });
      expect(confirm.hasAttribute("disabled")).toBe(!enabled);
    }
    expect(screen.getByTestId("tip-amount-hint").textContent).toBe("请输入 1 至 10,000 之间的整数");
    fireEvent.input(field, { target: { value: "10001" } });
    expect(screen.getByTestId("tip-amount-hint").textContent).toBe("单次打赏最多 10,000 积分");

    fireEvent.click(screen.getByRole("button", { name: "100" }));
    await fakes().control("daemon", "script", { method: "POST", path: "/ext/market/notes/tip", status: 409, body: { ok: false, error: "tip_voided" }, times: 1 });
    fireEvent.click(confirm);
    await until(() => toastList().some((toast) => toast.text === "这笔打赏已作废，请重新确认"));
    expect(onClose).not.toHaveBeenCalled();
    await until(() => !confirm.hasAttribute("disabled"));
    fireEvent.click(confirm);
    await until(() => onClose.mock.calls.length === 1);
    expect(onTipped).toHaveBeenCalledWith(900);
    expect(toastList().some((toast) => toast.text === "已打赏 100 积分给 Zuvi" && toast.level === "success")).toBe(true);
    const tips = (await daemonLog()).filter((r) => r.url === "/ext/market/notes/tip").map((r) => r.body as { amount: number; client_tip_id: string });
    expect(tips.map((tip) => tip.amount)).toEqual([100, 100]);
    expect(tips[0]!.client_tip_id).not.toBe(tips[1]!.client_tip_id);
  });
});
