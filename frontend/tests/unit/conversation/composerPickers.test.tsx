// @vitest-environment jsdom
// The composer pickers' rules: how the workspace chip writes a path, its recents and its measured
// copies, the model speed store, and the model picker's badges and groups.
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MODEL_SPEED_KEY } from "../../../src/conversation/session/speed";
import { ModelPicker, modelBadges, modelRowTip } from "../../../src/conversation/pickers/ModelPicker";
import { modelSpeedLabel, recordModelSpeed, recordSpeedSample, resetModelSpeedStoreForTests } from "../../../src/conversation/pickers/modelSpeedStore";
import { WorkspaceChip, type WorkspaceChipFit } from "../../../src/conversation/pickers/WorkspaceChip";
import { recentWorkspaceRows, workspaceChipText } from "../../../src/conversation/pickers/workspaceChipText";
import type { CatalogModel } from "../../../src/conversation/homeModel/catalog";

describe("workspace chip text", () => {
  it.each([
    ["C:\\Users\\项目", "windows", ["Users\\项目", "项目", "项目"]],
    ["C:/work/app/", "windows", ["work\\app", "app", "app"]],
    ["/home/u/项目", "linux", ["u/项目", "项目", "项目"]],
    ["/home", "linux", ["/home", "home", "home"]],
    ["D:\\repo", "windows", ["D:\\repo", "repo", "repo"]],
    ["C:\\a\\b", "linux", ["a/b", "b", "b"]],
    ["", "windows", ["—", "—", "—"]],
  ] as const)("%s on %s", (path, platform, levels) => {
    expect([0, 1, 2].map((level) => workspaceChipText(path, level, platform))).toEqual(levels);
  });

  it("lists the current workspace first, drops its other spellings, keeps at most eight", () => {
    const recents = ["c:\\Work\\A\\", "C:\\b", ...Array.from({ length: 9 }, (_, i) => `C:\\r${i}`)];
    const rows = recentWorkspaceRows("C:\\work\\a", recents, "windows");
    expect(rows[0]).toEqual({ path: "C:\\work\\a", isCurrent: true });
    expect(rows.map((row) => row.path)).toEqual(["C:\\work\\a", "C:\\b", "C:\\r0", "C:\\r1", "C:\\r2", "C:\\r3", "C:\\r4", "C:\\r5"]);
    expect(recentWorkspaceRows(null, recents, "windows")).toHaveLength(8);
  });
});

describe("workspace chip measuring", () => {
  afterEach(cleanup);

  // A copy that followed the chip's current fit changed width with it: near a level's edge the
  // toolbar then refitted on every frame, keeping the page busy while nothing happened.
  it("draws its measured copies at their own level's spacing whatever the chip's fit", () => {
    const [fit, setFit] = createSignal<WorkspaceChipFit>({ level: 0 });
    const { container } = render(() => <WorkspaceChip overrideWorkspace="/home/u/项目" fit={fit()} onFitWidths={() => {}} />);
    const copies = () => [...container.querySelectorAll('[aria-hidden="true"] > span')].map((copy) => copy.className);
    const atNormalFit = copies();
    expect(atNormalFit).toHaveLength(4);
    expect(atNormalFit.map((name) => name.includes("px-2"))).toEqual([true, false, false, false]);
    setFit({ level: 1, tight: true });
    expect(copies()).toEqual(atNormalFit);
  });
});

describe("model speed", () => {
  beforeEach(() => {
    localStorage.clear();
    resetModelSpeedStoreForTests();
  });

  it.each([
    [19, 60_000, false],
    [20, 400, false],
    [20, 500, true],
  ])("%i tokens in %i ms recorded: %s", (tokens, ms, recorded) => {
    expect(recordSpeedSample("p/m", tokens, ms, 1)).toBe(recorded);
    expect(modelSpeedLabel("p", "m") !== null).toBe(recorded);
  });

  it("labels the moving average in hundreds per minute and keeps it in storage", () => {
    recordModelSpeed("vuzadi/zv-fast", 4250, 1);
    expect(modelSpeedLabel("vuzadi", "zv-fast")).toBe("42.5");
    recordModelSpeed("vuzadi/zv-fast", 5250, 2);
    expect(modelSpeedLabel("vuzadi", "zv-fast")).toBe("45.5");
    expect(JSON.parse(localStorage.getItem(MODEL_SPEED_KEY)!)["vuzadi/zv-fast"]).toEqual({ ema: 4550, samples: 2, updatedAt: 2 });
  });

  it("ignores stored entries without a positive average or a sample", () => {
    localStorage.setItem(MODEL_SPEED_KEY, JSON.stringify({ "a/x": { ema: 0, samples: 3 }, "a/y": { ema: 900, samples: 0 }, "a/z": { ema: 1200, samples: 1 } }));
    expect(["x", "y", "z"].map((id) => modelSpeedLabel("a", id))).toEqual([null, null, "12.0"]);
  });
});

describe("model picker", () => {
  afterEach(cleanup);
  beforeEach(() => {
    localStorage.clear();
    resetModelSpeedStoreForTests();
  });

  const vision = { vision: true, reasoningLevels: ["low", "high"], contextLimit: 128000 };
  const models: CatalogModel[] = [
    { providerId: "vuzadi", modelId: "zv-fast", label: "Zuvi Fast", capabilities: vision, capabilitySource: "declared", maxContextWindow: 400000 },
    { providerId: "vuzadi", modelId: "zv-guess", label: "Zuvi Guess", capabilities: vision, capabilitySource: "unknown" },
    { providerId: "openai", modelId: "gpt-x", capabilities: vision, capabilitySource: "declared", thinkingUnverified: true },
  ];

  it("shows badges only for known capabilities and verified thinking", () => {
    recordModelSpeed("vuzadi/zv-fast", 4250, 1);
    expect(models.map(modelBadges)).toEqual(["视觉 · 推理 · 42.5", "", "视觉"]);
    expect(modelRowTip(models[1]!)).toBe("能力待确认");
    expect(modelRowTip(models[0]!)).toBe(`声明上下文: ${(128000).toLocaleString()} · 最大容量: ${(400000).toLocaleString()}`);
  });

  it("opens groups by hand, all of them while searching, and chooses a model", () => {
    const onChange = vi.fn();
    render(() => (
      <ModelPicker models={models} providers={[{ id: "vuzadi", name: "Zuvi AI" }, { id: "openai", name: "OpenAI" }]} value={null} onChange={onChange} />
    ));
    fireEvent.click(screen.getByTestId("model-picker-trigger"));
    expect(screen.queryAllByTestId("model-row")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: /OpenAI/ }));
    expect(screen.getAllByTestId("model-row").map((row) => row.dataset.model)).toEqual(["openai/gpt-x"]);
    fireEvent.input(screen.getByPlaceholderText("搜索模型…"), { target: { value: "zuvi" } });
    expect(screen.getAllByTestId("model-row").map((row) => row.dataset.model)).toEqual(["vuzadi/zv-fast", "vuzadi/zv-guess"]);
    fireEvent.click(screen.getAllByTestId("model-row")[1]!);
    expect(onChange).toHaveBeenCalledWith({ providerId: "vuzadi", modelId: "zv-guess" });
    expect(screen.queryByTestId("model-picker-panel")).toBeNull();
  });
});
