// @vitest-environment jsdom
// The dependency views in a DOM, against the fake engine over HTTP: the Defender offer and its
// consent panel (fake request log), the receipts this client may undo, AI repair under a core
// diagnostic, and the cloud sign-in strip under the sign-in gate.
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, onTestFinished } from "vitest";
import { CloudSignInStrip } from "../../../../src/conversation/deps/CloudSignInStrip";
import { DefenderReceiptList } from "../../../../src/conversation/deps/DefenderReceiptList";
import { DependencyRepairActions } from "../../../../src/conversation/deps/DependencyRepairActions";
import { dependencyStore } from "../../../../src/conversation/deps";
import { AuthGuard } from "../../../../src/foundation/auth/AuthGuard";
import { flushIo } from "../../../support/manualClock";
import { createGateFixture } from "../../auth/gateFixture";
import { useFakeEngineRuntime } from "../../support/fakeEngineRuntime";

const runtime = useFakeEngineRuntime();
const DEP = "memory-runtime";
const SCOPE = "C:\\Users\\张三\\AppData\\Zuvi\\deps\\memory-runtime";
const failedReport = (extra: Record<string, unknown> = {}) => ({
  items: [{ id: DEP, state: "failed", percent: 0, failure: { id: "f-1" } }],
  coreDiagnostic: null,
  defenderReceipts: [],
  ...extra,
});
const engineLog = async (method: string, pathEnd: string) =>
  (await runtime.fakes.requests("engine")).filter((r) => r.method === method && r.path.endsWith(pathEnd));

async function showActions(deps: Record<string, unknown>) {
  await runtime.fakes.control("engine", "deps", deps);
  await dependencyStore.loadDependencies();
  render(() => <DependencyRepairActions id={DEP} />);
}

afterEach(cleanup);

describe("Defender offer and consent panel", () => {
  it("keeps confirm disabled until the box is ticked, sends once, and warns when the files fail the later check", async () => {
    await showActions({
      reports: [failedReport()],
      offer: { eligible: true, alreadyPresent: false, scope: SCOPE, nonce: "n-1", failureId: "f-1" },
      addAnswer: { status: "added", trustedAfter: false },
    });
    fireEvent.click(await screen.findByTestId("defender-offer"));
    const confirm = (await screen.findByTestId("defender-confirm")) as HTMLButtonElement;
    expect(screen.getByTestId("defender-folder").textContent).toBe(SCOPE);
    expect(confirm.disabled).toBe(true);
    fireEvent.click(confirm);
    fireEvent.change(screen.getByTestId("defender-consent"), { target: { checked: true } });
    expect(confirm.disabled).toBe(false);
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    expect(await screen.findByTestId("defender-result")).toHaveTextContent("排除已新增，但工件后续校验失败；禁止加载，请撤销本次项并使用可信版本");
    expect(confirm.disabled).toBe(true);
    fireEvent.click(confirm);
    const adds = await engineLog("POST", "/defender/add");
    expect(adds.map((r) => r.body)).toEqual([{ nonce: "n-1", failureId: "f-1", requestId: expect.any(String), consent: true }]);
    expect(screen.getByTestId("defender-cancel")).toHaveTextContent("关闭");
  });

  it("shows the note and no button for a folder that was already excluded", async () => {
    await showActions({ reports: [failedReport()], offer: { eligible: true, alreadyPresent: true, scope: SCOPE } });
    expect(await screen.findByTestId("defender-already-present")).toHaveTextContent("此目录已有排除，Zuvi 未新增，也不取得撤销权");
    expect(screen.queryByTestId("defender-offer")).toBeNull();
  });

  it("offers undo only for receipts this client owns, and shows a refusal as denied", async () => {
    await runtime.fakes.control("engine", "deps", {
      reports: [
        failedReport({
          defenderReceipts: [
            { depId: DEP, scope: SCOPE, owned: true, status: "added" },
            { depId: "memory-embedding", scope: "D:\\别人的目录", owned: false, status: "added" },
          ],
        }),
      ],
      offer: { eligible: false, alreadyPresent: true, scope: SCOPE, revokeNonce: "n-undo", receipt: { id: "r-1", owned: true, failureId: "f-0", scope: SCOPE } },
    });
    await dependencyStore.loadDependencies();
    render(() => <DefenderReceiptList />);
    expect(await screen.findAllByTestId("defender-receipt")).toHaveLength(1);
    await runtime.fakes.control("engine", "script", {
      method: "POST",
      path: `/agent/deps/${DEP}/defender/revoke`,
      status: 409,
      body: { error: { code: "defender.not_owned", message: "not owned" } },
      times: 1,
    });
    fireEvent.click(screen.getByTestId("defender-revoke"));
    expect(await screen.findByText("撤销本次排除", { selector: "h2" })).toBeTruthy();
    fireEvent.change(screen.getByTestId("defender-consent"), { target: { checked: true } });
    const readsBefore = (await engineLog("GET", "/agent/deps")).length;
    fireEvent.click(screen.getByTestId("defender-confirm"));
    expect(await screen.findByTestId("defender-result")).toHaveTextContent("诊断或确认已失效，本次请求未启动设置修改；请重新检查");
    const [revoke] = await engineLog("POST", "/defender/revoke");
    expect(revoke!.body).toMatchObject({ nonce: "n-undo", failureId: "f-0", receiptId: "r-1", consent: true });
    await waitFor(async () => expect((await engineLog("GET", "/agent/deps")).length).toBe(readsBefore + 1));
  });
});

describe("repair actions under a core diagnostic", () => {
  it("disables AI repair with the reason as tooltip", async () => {
    await showActions({ reports: [failedReport({ coreDiagnostic: { message: "运行环境损坏。", copyText: "1. 重新安装" } })] });
    const button = (await screen.findByTestId("dependency-ai-repair")) as HTMLButtonElement;
    await waitFor(() => expect(button.disabled).toBe(true));
    expect(button.title).toBe("应用运行环境不可用，暂不能创建 AI 修复会话；可复制处置步骤");
  });
});

describe("cloud sign-in strip", () => {
  it("names the environment mismatch and signs in again from its button", async () => {
    const fixture = createGateFixture({ token: "held" });
    fixture.deps.win = window;
    fixture.auth.getAuthStatus.mockResolvedValue({ logged_in: true, cloud_state: { state: "cloud_env_mismatch" } });
    const view = render(() => (
      <AuthGuard deps={fixture.deps}>
        <CloudSignInStrip />
      </AuthGuard>
    ));
    onTestFinished(() => view.unmount());
    await flushIo();
    const strip = await screen.findByTestId("cloud-signin-strip");
    expect(strip.textContent).toContain("云端登录环境不匹配 · 手机暂时无法连接此电脑");
    fireEvent.click(screen.getByTestId("cloud-signin-reauthenticate"));
    await flushIo();
    await waitFor(() => expect(view.container.querySelector(".zuvi-auth-login")).not.toBeNull());
  });
});
