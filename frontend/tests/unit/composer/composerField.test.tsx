// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import { AUTOCOMPLETE_DEFAULTS, createGhostController, polishFieldSelection, reloadAutocompleteFlag } from "../../../src/conversation/composer/ghost";
import { MentionTextField, type MentionFieldHandle } from "../../../src/conversation/composer/mentions";
import { resetUserTemplatesForTests, SlashPopup, useSlashEntries } from "../../../src/conversation/composer/slash";
import { createManualClock } from "../../support/manualClock";
import { fillAppLinks } from "./appLinkStub";
import { useFakeEngine } from "./engineFixture";

const { fakes } = useFakeEngine();
afterEach(cleanup);

describe("mention field", () => {
  it("shows the next-action suggestion in an empty field with completion switched off, and asks nothing", async () => {
    localStorage.setItem("zuvi:agent-autocomplete", "false");
    reloadAutocompleteFlag();
    const clock = createManualClock();
    const ghost = createGhostController({ clock, config: () => AUTOCOMPLETE_DEFAULTS });
    const [value, setValue] = createSignal("");
    render(() => <MentionTextField value={value()} onValueChange={setValue} suggestedGhost="继续完成剩下的测试" ghost={ghost} />);
    expect(screen.getByTestId("ghost-text").textContent).toBe("继续完成剩下的测试");
    setValue("写点什么东西");
    await clock.advance(5_000);
    expect(screen.getByTestId("ghost-text").textContent).toBe("");
    expect((await fakes().requests("engine")).filter((request) => request.path === "/agent/aux/complete")).toEqual([]);
    localStorage.removeItem("zuvi:agent-autocomplete");
    reloadAutocompleteFlag();
  });

  it("hands out a field that speaks in value positions", () => {
    const restore = fillAppLinks();
    const [value, setValue] = createSignal("a [笔记](zuvi-app://notes) b");
    let field!: MentionFieldHandle;
    render(() => <MentionTextField value={value()} onValueChange={setValue} ref={(handle) => (field = handle)} />);
    const area = screen.getByTestId("mention-input") as HTMLTextAreaElement;
    expect(area.value).toBe("a 笔记 b");
    field.setSelectionRange(value().length, value().length);
    expect([area.selectionStart, field.selectionEnd]).toEqual([6, value().length]);
    field.value = "[笔记](zuvi-app://notes)!";
    expect([value(), area.value]).toEqual(["[笔记](zuvi-app://notes)!", "笔记!"]);
    restore();
  });
});

describe("slash popup", () => {
  it("opens on a slash query and closes on a blank after the slash", async () => {
    resetUserTemplatesForTests();
    const [text, setText] = createSignal("/ext");
    render(() => {
      const entries = useSlashEntries("home", () => [{ name: "review", description: "Review" }], text, () => text().length);
      return <SlashPopup entries={entries() ?? []} highlight={0} onHighlight={() => {}} onChoose={() => {}} />;
    });
    await waitFor(() => expect(screen.getAllByRole("option").map((row) => row.textContent)).toEqual(["/extensions扩展中心"]));
    setText("/ ");
    expect(screen.queryByTestId("slash-popup")).toBeNull();
  });
});

describe("polishing the field's selection", () => {
  it("replaces the selection in value positions and selects the result", async () => {
    const restore = fillAppLinks();
    const [value, setValue] = createSignal("问 [笔记](zuvi-app://notes) 这句话写得不太好");
    let field!: MentionFieldHandle;
    render(() => <MentionTextField value={value()} onValueChange={setValue} ref={(handle) => (field = handle)} />);
    const start = value().indexOf("这句");
    field.setSelectionRange(start, value().length);
    const done = await polishFieldSelection(field, [], undefined, { complete: async () => ({ text: "这句话可以写得更好" }) });
    expect(done).toBe(true);
    expect(value()).toBe("问 [笔记](zuvi-app://notes) 这句话可以写得更好");
    expect([field.selectionStart, field.selectionEnd]).toEqual([start, value().length]);
    restore();
  });
});
