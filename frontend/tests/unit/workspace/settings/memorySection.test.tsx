// @vitest-environment jsdom
// The memory section against the fake engine: what a knob or a key field sends on blur, the
// two-click clear, and that stored API keys never reach the page.
import { Route, Router } from "@solidjs/router";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it } from "vitest";
import { toastList } from "../../../../src/foundation/ui";
import { SettingsPage } from "../../../../src/workspace/settings/SettingsPage";
import { useSettingsEngine } from "./settingsEngine";

const fakes = useSettingsEngine();
afterEach(() => cleanup());

const sent = async (method: string, path: string) => (await fakes.requests("engine")).filter((r) => r.method === method && r.path === path).map((r) => r.body as any);

function open() {
  history.replaceState(null, "", "/agent/settings/memory");
  return render(() => (
    <Router base="/agent">
      <Route path="/settings/:section?" component={(props) => <SettingsPage path={props.location.pathname} />} />
    </Router>
  ));
}

describe("memory section", () => {
  it("saves a knob only when valid and changed, restoring a refused value", async () => {
    await fakes.control("engine", "memory", { knobs: { maxRolloutAgeDays: 10 } });
    const { container } = open();
    const field = () => container.querySelector('[data-memory-knob="maxRolloutAgeDays"] input') as HTMLInputElement;
    await waitFor(() => expect(field()?.value).toBe("10"));
    for (const text of ["0", "abc", "-1"]) {
      field().value = text;
      fireEvent.blur(field());
      expect(field().value).toBe("10");
    }
    expect(toastList().some((toast) => toast.text === "留空恢复默认；改动重启会话后生效。")).toBe(true);
    field().value = "10";
    fireEvent.blur(field());
    field().value = "";
    fireEvent.blur(field());
    await waitFor(async () => expect(await sent("PUT", "/agent/memory")).toEqual([{ knobs: { maxRolloutAgeDays: null } }]));
    await waitFor(() => expect(field().value).toBe(""));
  });

  it("clears the memory on a second click", async () => {
    const { container } = open();
    const button = () => container.querySelector("[data-memory-clear]") as HTMLElement;
    await waitFor(() => expect(button()?.textContent).toBe("清除记忆数据"));
    fireEvent.click(button());
    await waitFor(() => expect(button().textContent).toBe("再次点击确认清除"));
    fireEvent.click(button());
    await waitFor(() => expect(container.textContent).toContain("还没有记忆摘要"));
    expect(await sent("POST", "/agent/memory/clear")).toHaveLength(1);
  });

  it("never puts stored Quorvel keys in the page, and sends a typed key once", async () => {
    await fakes.control("engine", "memory", {
      backend: "quorvel",
      quorvel: { llmMode: "remote", embeddingApiKey: "sk-embed-SECRET", llmApiKey: "sk-llm-SECRET" },
      hindsight: { apiTokenSet: true },
    });
    const { container } = open();
    await waitFor(() => expect(container.querySelector("[data-memory-advanced]")).not.toBeNull());
    fireEvent.click(container.querySelector("[data-memory-advanced]")!);
    const key = (field: string) => container.querySelector(`[data-memory-qv="${field}"] input`) as HTMLInputElement;
    await waitFor(() => expect(key("llmApiKey")).not.toBeNull());
    expect(document.body.innerHTML).not.toContain("SECRET");
    for (const field of ["embeddingApiKey", "llmApiKey"]) {
      expect(key(field).value).toBe("");
      expect(key(field).placeholder).toContain("已设置");
    }
    key("llmApiKey").value = " sk-new ";
    fireEvent.blur(key("llmApiKey"));
    fireEvent.blur(key("llmApiKey"));
    await waitFor(async () => expect(await sent("PUT", "/agent/memory")).toEqual([{ quorvel: { llmApiKey: "sk-new" } }]));
    expect(key("llmApiKey").value).toBe("");
    expect(screen.queryByDisplayValue(/SECRET|sk-new/)).toBeNull();
  });

  it("imports into the workspace's bank and exports a bank as an indented JSON download", async () => {
    await fakes.control("engine", "memory", { backend: "hindsight", cloud: { reachable: true, managed: true }, hindsight: { scoping: "per-project" }, workspaceName: "app" });
    await fakes.control("engine", "composer", { banks: { banks: [{ id: "u1:zad", kind: "personal" }, { id: "u1:team", kind: "shared", canManage: true }], shared: [] }, recallSet: ["u1:zad"] });
    const saved: { name: string; blob: Blob }[] = [];
    const objectUrl = URL.createObjectURL;
    URL.createObjectURL = (blob: Blob) => (saved.push({ name: "", blob }), "blob:x");
    URL.revokeObjectURL = () => {};
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
      saved[saved.length - 1]!.name = this.download;
    };
    try {
      const { container } = open();
      await waitFor(() => expect(container.querySelector('[data-memory-bank="u1:team"]')).not.toBeNull());
      expect(container.querySelector("[data-current-bank]")?.textContent).toBe("zad-app");
      expect(container.querySelector('[data-memory-bank="u1:zad"]')?.textContent).toContain("个人库");

      const picker = container.querySelector("[data-bank-import]") as HTMLInputElement;
      fireEvent.change(picker, { target: { files: [new File(['{"memories":[{"text":"a"}]}'], "m.json")] } });
      await waitFor(async () => expect(await sent("POST", "/agent/memory/banks/zad-app/import")).toEqual([{ memories: [{ text: "a" }] }]));
      fireEvent.change(picker, { target: { files: [new File(["not json"], "m.json")] } });
      await waitFor(() => expect(toastList().some((toast) => toast.text === "文件不是有效的 JSON")).toBe(true));

      fireEvent.click(container.querySelector('[data-bank-export="u1:team"]')!);
      await waitFor(() => expect(saved[0]?.name).toMatch(/^memory-team-\d{8}\.json$/));
      expect(await saved[0]!.blob.text()).toBe(JSON.stringify({ bank: "u1:team", memories: [{ text: "记住这个" }] }, null, 2));

      fireEvent.click(container.querySelector('[data-bank-recall="u1:team"]')!);
      await waitFor(async () => expect(await sent("PUT", "/agent/memory/recall-set")).toEqual([{ banks: ["u1:zad", "u1:team"] }]));
    } finally {
      URL.createObjectURL = objectUrl;
      HTMLAnchorElement.prototype.click = click;
    }
  });

  it("writes the custom service's token without showing it and clears it on a second click", async () => {
    await fakes.control("engine", "memory", { backend: "hindsight", hindsight: { apiTokenSet: true, scoping: "global", bankId: "team" } });
    const { container } = open();
    const token = () => container.querySelector('[data-memory-hs="apiToken"] input') as HTMLInputElement;
    await waitFor(() => expect(token()?.placeholder).toContain("已设置"));
    token().value = "tok-1";
    fireEvent.blur(token());
    await waitFor(async () => expect(await sent("PUT", "/agent/memory")).toEqual([{ hindsight: { apiToken: "tok-1" } }]));
    expect(token().value).toBe("");
    const clear = () => container.querySelector('[data-memory-hs="apiToken"] [data-secret-clear]') as HTMLElement;
    fireEvent.click(clear());
    await waitFor(() => expect(clear().textContent).toBe("确认清除"));
    fireEvent.click(clear());
    await waitFor(() => expect(token().placeholder).toBe("未设置"));
    expect((await sent("PUT", "/agent/memory")).at(-1)).toEqual({ hindsight: { apiToken: null } });
  });

  it("creates a shared bank, looks up only a well-formed phone number, invites the user found and lists them as pending", async () => {
    await fakes.control("engine", "memory", { backend: "hindsight", cloud: { reachable: true, managed: true } });
    await fakes.control("engine", "composer", { banks: { banks: [{ id: "u1:team", kind: "shared", canManage: true }], shared: [] } });
    const { container } = open();
    await waitFor(() => expect(container.querySelector('[data-bank-invite-open="u1:team"]')).not.toBeNull());
    fireEvent.input(screen.getByLabelText("共享库名称"), { target: { value: " docs " } });
    fireEvent.click(container.querySelector("[data-bank-create]")!);
    await waitFor(() => expect(container.querySelector('[data-memory-bank="u1:docs"]')).not.toBeNull());
    expect(await sent("POST", "/agent/memory/banks")).toEqual([{ id: "docs" }]);
    fireEvent.click(container.querySelector('[data-bank-invite-open="u1:team"]')!);
    const phone = () => screen.getByLabelText("手机号") as HTMLInputElement;
    for (const text of ["12345", "13800138000 ", "13800138000-"]) {
      fireEvent.input(phone(), { target: { value: text } });
      fireEvent.click(container.querySelector("[data-invite-lookup]")!);
    }
    expect(await sent("POST", "/agent/memory/search-user")).toEqual([]);
    fireEvent.input(phone(), { target: { value: "+86 138-0013 8000" } });
    fireEvent.click(container.querySelector("[data-invite-lookup]")!);
    await waitFor(() => expect(container.querySelector("[data-invite-found]")?.textContent).toContain("小明"));
    fireEvent.click(container.querySelector("[data-invite-send]")!);
    await waitFor(() => expect(container.querySelector('[data-bank-members="u1:team"]')?.textContent).toContain("u2待接受"));
    expect(await sent("POST", "/agent/memory/banks/u1%3Ateam/grants")).toEqual([{ user_id: "u2", role: "read" }]);
  });
});
