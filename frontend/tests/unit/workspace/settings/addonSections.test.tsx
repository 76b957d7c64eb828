// @vitest-environment jsdom
// The extension, MCP and skill sections against the fake engine: what reaches the engine, what the
// list shows after an answer or a refusal, and what never leaves the page.
import { Route, Router } from "@solidjs/router";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it } from "vitest";
import { toastList } from "../../../../src/foundation/ui";
import { SettingsPage } from "../../../../src/workspace/settings/SettingsPage";
import { useSettingsEngine } from "./settingsEngine";

const fakes = useSettingsEngine();
afterEach(() => cleanup());

const sent = async (method: string, path: string) => (await fakes.requests("engine")).filter((r) => r.method === method && r.path === path).map((r) => r.body as any);
const fail = (method: string, path: string) => fakes.control("engine", "script", { method, path, times: 1, status: 500, body: { error: { code: "boom", message: "引擎拒绝" } } });

function openAt(section: string) {
  history.replaceState(null, "", `/agent/settings/${section}`);
  return render(() => (
    <Router base="/agent">
      <Route path="/settings/:section?" component={(props) => <SettingsPage path={props.location.pathname} />} />
    </Router>
  ));
}

describe("extensions section", () => {
  it("puts a refused switch back and shows the error", async () => {
    await fail("PUT", "/agent/extensions/tovu-web");
    const { container } = openAt("extensions");
    const control = () => container.querySelector('[data-extension-switch="tovu-web"]') as HTMLElement;
    await waitFor(() => expect(control()?.getAttribute("aria-checked")).toBe("true"));
    expect(container.querySelector('[data-extension="tovu-web"]')?.textContent).toContain("Zuvi 内置");
    fireEvent.click(control());
    await waitFor(async () => expect(await sent("PUT", "/agent/extensions/tovu-web")).toEqual([{ enabled: false }]));
    await waitFor(() => expect(toastList().some((toast) => toast.text.includes("引擎拒绝"))).toBe(true));
    expect(control().getAttribute("aria-checked")).toBe("true");
  });

  it("installs only a registry package, refusing other sources without a request", async () => {
    const { container } = openAt("extensions");
    await waitFor(() => expect(container.querySelector("[data-extension]")).not.toBeNull());
    fireEvent.click(container.querySelector("[data-install-open]")!);
    const field = () => screen.getByLabelText("安装扩展包", { selector: "input" }) as HTMLInputElement;
    for (const text of ["https://x.test/a.tgz", "github:a/b", "-g"]) {
      fireEvent.input(field(), { target: { value: text } });
      fireEvent.click(document.querySelector("[data-install-submit]")!);
      await waitFor(() => expect(document.querySelector("[data-install-error]")?.textContent).toContain("只能填写 npm 包名"));
    }
    fireEvent.input(field(), { target: { value: "@scope/pkg@^1.2.0" } });
    fireEvent.click(document.querySelector("[data-install-submit]")!);
    await waitFor(() => expect(container.querySelector('[data-extension="@scope/pkg"]')).not.toBeNull());
    expect(document.querySelector("[data-install-dialog]")).toBeNull();
    expect(await sent("POST", "/agent/extensions/install")).toEqual([{ spec: "@scope/pkg@^1.2.0" }]);
  });
});

describe("MCP section", () => {
  const existing = { name: "old", transport: "stdio", command: "node", args: ["s.js"], enabled: true, status: "connected", level: "user" };

  async function addHttpServer(name: string, url: string) {
    fireEvent.click(document.querySelector("[data-mcp-add]")!);
    fireEvent.input(screen.getByLabelText("名称"), { target: { value: name } });
    fireEvent.click(screen.getByText("http", { selector: "button" }));
    fireEvent.input(screen.getByLabelText("地址"), { target: { value: url } });
    fireEvent.click(document.querySelector("[data-mcp-submit]")!);
  }

  it("refuses an invalid or duplicate server without a write, and keeps the list when a write fails", async () => {
    await fakes.control("engine", "addons", { servers: [existing] });
    const { container } = openAt("mcp");
    await waitFor(() => expect(container.querySelector('[data-mcp-server="old"]')?.textContent).toContain("node s.js"));
    await addHttpServer("web", "ftp://h/x");
    await waitFor(() => expect(document.querySelector("[data-mcp-error]")?.textContent).toContain("请填写名称"));
    fireEvent.input(screen.getByLabelText("名称"), { target: { value: "old" } });
    fireEvent.input(screen.getByLabelText("地址"), { target: { value: "https://h/mcp" } });
    fireEvent.click(document.querySelector("[data-mcp-submit]")!);
    await waitFor(() => expect(document.querySelector("[data-mcp-error]")?.textContent).toBe("已有同名的服务器"));
    expect(await sent("PUT", "/agent/mcp")).toEqual([]);

    fireEvent.click(screen.getByText("取消"));
    await fail("PUT", "/agent/mcp");
    fireEvent.click(container.querySelector('[data-mcp-delete="old"]')!);
    await waitFor(async () => expect(await sent("PUT", "/agent/mcp")).toEqual([{ servers: [] }]));
    await waitFor(() => expect(toastList().some((toast) => toast.text.includes("引擎拒绝"))).toBe(true));
    expect(container.querySelector('[data-mcp-server="old"]')).not.toBeNull();
  });

  it("sends the whole list with the new server, and shows no green dot the engine did not confirm", async () => {
    await fakes.control("engine", "addons", { servers: [existing], mcpAnswerServers: false });
    const { container } = openAt("mcp");
    await waitFor(() => expect(container.querySelector('[data-mcp-server="old"]')).not.toBeNull());
    await addHttpServer("web", "https://h/mcp");
    await waitFor(() => expect(container.querySelector('[data-mcp-server="web"]')).not.toBeNull());
    expect(await sent("PUT", "/agent/mcp")).toEqual([
      { servers: [existing, { name: "web", transport: "http", url: "https://h/mcp", enabled: true, status: "connected", level: "project" }] },
    ]);
    expect(container.querySelector('[data-mcp-server="web"] [data-on]')).toBeNull();
    expect(container.querySelector('[data-mcp-server="old"] [data-on]')).not.toBeNull();
    expect(document.querySelector("[data-mcp-dialog]")).toBeNull();
  });
});

describe("skills section", () => {
  it("reloads the skills with a toast and shows a load failure with a retry", async () => {
    await fail("GET", "/agent/skills");
    const { container } = openAt("skills");
    await waitFor(() => expect(container.querySelector("[data-settings-error]")?.textContent).toContain("加载失败：引擎拒绝"));
    fireEvent.click(screen.getByText("重试"));
    await waitFor(() => expect(container.querySelector('[data-skill="review"]')?.textContent).toContain("项目"));
    fireEvent.click(container.querySelector("[data-skills-reload]")!);
    await waitFor(() => expect(toastList().some((toast) => toast.text === "技能已重新加载")).toBe(true));
    expect(await sent("POST", "/agent/skills/reload")).toEqual([{}]);
  });
});
