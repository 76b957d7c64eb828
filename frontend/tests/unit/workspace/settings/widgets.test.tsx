// @vitest-environment jsdom
// The shared settings widgets' behaviour, the folder opener's warning and the about section's version.
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import { resetToastsForTests, toastList } from "../../../../src/foundation/ui/toast";
import { openFolder } from "../../../../src/workspace/settings/openFolder";
import { AboutSection } from "../../../../src/workspace/settings/sections/AboutSection";
import { Dropdown, SettingsButton, Switch, TextInput } from "../../../../src/workspace/settings/widgets";
import { installFakeShell } from "../../support/fakeShell";

afterEach(() => {
  cleanup();
  resetToastsForTests();
  delete (window as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
});

describe("settings widgets", () => {
  it("a dropdown marks the chosen option and closes on a choice", async () => {
    const [value, setValue] = createSignal<"a" | "b">("a");
    render(() => <Dropdown label="pick" value={value()} onChange={setValue} options={[{ value: "a", label: "甲" }, { value: "b", label: "乙", tip: "第二个" }]} />);
    fireEvent.click(screen.getByRole("button", { name: "pick" }));
    expect(screen.getByRole("option", { name: /甲/ }).getAttribute("aria-selected")).toBe("true");
    fireEvent.click(screen.getByRole("option", { name: /乙/ }));
    expect(value()).toBe("b");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByRole("button", { name: "pick" }).textContent).toBe("乙");
  });

  it("a switch reports the inverted value; a busy button takes no clicks", () => {
    const seen: boolean[] = [];
    let clicks = 0;
    render(() => (
      <>
        <Switch checked title="s" onChange={(next) => seen.push(next)} />
        <SettingsButton busy onClick={() => clicks++}>
          go
        </SettingsButton>
      </>
    ));
    fireEvent.click(screen.getByRole("switch"));
    fireEvent.click(screen.getByText("go"));
    expect(seen).toEqual([false]);
    expect(clicks).toBe(0);
    expect(screen.getByText("go").closest("button")?.getAttribute("aria-busy")).toBe("true");
  });

  it("a text input reports input and blur without spell checking", () => {
    const events: string[] = [];
    render(() => <TextInput label="t" value="" monospace onInput={(v) => events.push(`input:${v}`)} onBlur={(v) => events.push(`blur:${v}`)} />);
    const input = screen.getByLabelText("t") as HTMLInputElement;
    expect(input.getAttribute("spellcheck")).toBe("false");
    expect(input.className).toContain("font-mono");
    fireEvent.input(input, { target: { value: "x" } });
    fireEvent.blur(input);
    expect(events).toEqual(["input:x", "blur:x"]);
  });
});

describe("folder opener", () => {
  it.each([
    ["outside the shell", null],
    ["when the shell refuses", new Error("no handler")],
  ])("warns with the path %s", async (_name, answer) => {
    const shell = answer ? installFakeShell({ desktop_open_url: answer }) : undefined;
    try {
      expect(await openFolder("/home/u/数据")).toBe(false);
      expect(toastList().map((toast) => [toast.text, toast.level])).toEqual([["当前环境无法打开目录：/home/u/数据", "warning"]]);
    } finally {
      shell?.remove();
    }
  });

  it("stays quiet when the shell opens it", async () => {
    const shell = installFakeShell({ desktop_open_url: null });
    try {
      expect(await openFolder("/tmp")).toBe(true);
      expect(toastList()).toEqual([]);
    } finally {
      shell.remove();
    }
  });
});

describe("about section", () => {
  it("shows the runtime's version, else unknown", () => {
    const first = render(() => <AboutSection />);
    expect(document.querySelector("[data-app-version]")?.textContent).toBe("未知");
    first.unmount();
    window.__ZUVI_DESKTOP__ = { appVersion: "2.4.1" };
    render(() => <AboutSection />);
    expect(document.querySelector("[data-app-version]")?.textContent).toBe("2.4.1");
  });
});
