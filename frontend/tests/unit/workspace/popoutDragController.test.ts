import { describe, expect, it } from "vitest";
import { createPopoutDragController, type DragPointer } from "../../../src/workspace/popout/popoutDragController";
import type { PopoutEventPayloads } from "../../../src/workspace/popout/popoutEvents";

/** A window 1000 × 800 whose strip spans y 0..36 and whose client origin sits at screen (100, 50),
 * with a fake clock, timers and frames that the test advances. */
function harness(options: { label?: string; moveWhole?: boolean; openOk?: boolean } = {}) {
  let now = 0;
  let nextId = 1;
  const timers = new Map<number, { at: number; run: () => void }>();
  const frames = new Map<number, () => void>();
  const log: Array<[string, unknown]> = [];
  let stripListener: ((payload: PopoutEventPayloads["zuvi-popout:strip-rect"]) => void) | null = null;
  const controller = createPopoutDragController({
    label: options.label ?? "main",
    now: () => now,
    setTimeout: (run, ms) => {
      timers.set(nextId, { at: now + ms, run });
      return nextId++;
    },
    clearTimeout: (handle) => timers.delete(handle as number),
    requestFrame: (run) => {
      frames.set(nextId, run);
      return nextId++;
    },
    cancelFrame: (handle) => frames.delete(handle as number),
    stripBox: () => ({ top: 0, bottom: 36 }),
    otherTabBoxes: () => [
      { left: 0, right: 100 },
      { left: 100, right: 200 },
    ],
    viewport: () => ({ width: 1000, height: 800 }),
    tornWindowSize: () => ({ width: 720, height: 640 }),
    moveWholeWindow: () => options.moveWhole === true,
    newLabel: () => "popout:new",
    openWindow: async (label, rect) => {
      log.push(["open", { label, rect }]);
      return options.openOk !== false;
    },
    moveWindow: (label, x, y) => log.push(["move", { label, x, y }]),
    grabWindow: (label) => log.push(["grab", label]),
    emit: (name, payload) => log.push([name, payload]),
    listenStripRects: (handler) => {
      stripListener = handler;
      return () => (stripListener = null);
    },
    submitTearOff: (payload) => log.push(["tear-off", payload]),
    submitMove: (payload) => log.push(["move-tab", payload]),
    liveReorder: (tabId, index) => log.push(["reorder", { tabId, index }]),
    setGhost: () => {},
    setDragging: () => {},
  });
  const at = (clientX: number, clientY: number, buttons = 1): DragPointer => ({ clientX, clientY, screenX: clientX + 100, screenY: clientY + 50, buttons, button: 0 });
  return {
    controller,
    log,
    at,
    names: () => log.map(([name]) => name),
    answerStrip: (label: string, rect: { x: number; y: number; width: number; height: number } | null, requester = options.label ?? "main") =>
      stripListener?.({ requester, label, rect }),
    async advance(ms: number) {
      const until = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, timer]) => timer.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].run();
      }
      now = until;
      await Promise.resolve();
    },
    flushFrames() {
      const runs = [...frames.values()];
      frames.clear();
      for (const run of runs) run();
    },
  };
}

describe("tab drag controller", () => {
  it.each([
    ["4 px: nothing happens and the click stays", 4, 0, false],
    ["5 px: the drag starts and swallows the click", 5, 0, true],
  ])("%s", (_name, dx, dy, started) => {
    const h = harness();
    h.controller.start("plugin:a", h.at(50, 18));
    h.controller.move(h.at(50 + dx, 18 + dy));
    expect(h.names().includes("reorder")).toBe(started);
    h.controller.move(h.at(50 + dx, 18 + dy, 0));
    expect(h.controller.consumeClick()).toBe(started);
    expect(h.controller.active()).toBe(false);
  });

  it.each([
    ["40 px below the strip, mostly down: torn off", 60, 76, true],
    ["40 px below the strip, mostly sideways: still reordering", 300, 76, false],
    ["out of the window sideways: torn off", 1001, 30, true],
  ])("%s", async (_name, x, y, torn) => {
    const h = harness();
    h.controller.start("plugin:a", h.at(50, 18), { grabX: 20, grabY: 18 });
    h.controller.move(h.at(x, y));
    await h.advance(0);
    expect(h.names().includes("open")).toBe(torn);
    if (torn) {
      const open = h.log.find(([name]) => name === "open")![1] as { rect: unknown };
      expect(open.rect).toEqual({ x: x + 100 - (68 + 20), y: y + 50 - 18, width: 720, height: 640 });
      expect(h.log).toContainEqual(["tear-off", { tabId: "plugin:a", fromLabel: "main", newLabel: "popout:new", rect: open.rect }]);
      expect(h.log).toContainEqual(["zuvi-popout:strip-query", { requester: "main" }]);
    }
  });

  it("a torn tab still for 400 ms is handed to the system once and is moved no more", async () => {
    const h = harness();
    h.controller.start("plugin:a", h.at(50, 18));
    h.controller.move(h.at(52, 80));
    await h.advance(0);
    await h.advance(200);
    h.controller.move(h.at(60, 90)); // moving again postpones the watchdog
    h.flushFrames();
    await h.advance(300);
    expect(h.names().includes("grab")).toBe(false);
    await h.advance(150);
    expect(h.log.filter(([name]) => name === "grab")).toEqual([["grab", "popout:new"]]);
    expect(h.log).toContainEqual(["zuvi-popout:overlap", { source: "popout:new", targetLabel: null }]);
    const moves = h.log.filter(([name]) => name === "move").length;
    h.controller.move(h.at(90, 120));
    h.flushFrames();
    await h.advance(1000);
    h.controller.move(h.at(90, 120, 0));
    expect(h.log.filter(([name]) => name === "move").length).toBe(moves);
    expect(h.log.filter(([name]) => name === "grab").length).toBe(1);
    expect(h.names().includes("zuvi-popout:geometry")).toBe(false);
  });

  it("a torn tab within 12 px of another strip marks it, and a release there moves the tab to the end", async () => {
    const h = harness();
    h.controller.start("plugin:a", h.at(50, 18));
    h.controller.move(h.at(52, 80));
    await h.advance(0);
    h.answerStrip("popout:other", { x: 500, y: 500, width: 300, height: 36 });
    h.answerStrip("popout:ignored", { x: 0, y: 0, width: 2000, height: 2000 }, "popout:someone-else");
    h.controller.move(h.at(390, 490)); // screen (490, 540): 10 px left of the strip
    h.flushFrames();
    expect(h.log).toContainEqual(["zuvi-popout:overlap", { source: "popout:new", targetLabel: "popout:other" }]);
    h.controller.move(h.at(390, 490, 0));
    expect(h.log.slice(-2)).toEqual([
      ["zuvi-popout:overlap", { source: "popout:new", targetLabel: null }],
      ["move-tab", { tabId: "plugin:a", fromLabel: "popout:new", toLabel: "popout:other", index: null }],
    ]);
  });

  it("a torn tab released over no strip sends its window's geometry; a failed creation goes back to reordering", async () => {
    const h = harness();
    h.controller.start("plugin:a", h.at(50, 18), { grabX: 10, grabY: 10 });
    h.controller.move(h.at(52, 80));
    await h.advance(0);
    h.controller.move(h.at(300, 300));
    h.flushFrames();
    h.controller.move(h.at(300, 300, 0));
    expect(h.log.at(-1)).toEqual(["zuvi-popout:geometry", { label: "popout:new", rect: { x: 400 - 78, y: 350 - 10, width: 720, height: 640 } }]);

    const failing = harness({ openOk: false });
    failing.controller.start("plugin:a", failing.at(50, 18));
    failing.controller.move(failing.at(52, 80));
    await failing.advance(0);
    failing.controller.move(failing.at(150, 20));
    expect(failing.names().includes("tear-off")).toBe(false);
    expect(failing.names().includes("reorder")).toBe(true);
  });

  it("a tab released before its window is made puts the window where the pointer let go", async () => {
    const h = harness();
    h.controller.start("plugin:a", h.at(50, 18), { grabX: 10, grabY: 10 });
    h.controller.move(h.at(52, 80)); // torn off here; the window is still being made
    h.controller.move(h.at(60, 150));
    h.controller.move(h.at(60, 150, 0));
    await h.advance(0);
    const torn = { x: 152 - 78, y: 130 - 10, width: 720, height: 640 };
    const released = { x: 160 - 78, y: 200 - 10, width: 720, height: 640 };
    expect(h.log.slice(-3)).toEqual([
      ["tear-off", { tabId: "plugin:a", fromLabel: "main", newLabel: "popout:new", rect: torn }],
      ["move", { label: "popout:new", x: released.x, y: released.y }],
      ["zuvi-popout:geometry", { label: "popout:new", rect: released }],
    ]);
  });

  it("the only tab of a popout moves its own window instead of creating one", async () => {
    const h = harness({ label: "popout:solo", moveWhole: true });
    h.controller.start("plugin:a", h.at(50, 18));
    h.controller.move(h.at(52, 80));
    h.flushFrames();
    await h.advance(0);
    expect(h.names().includes("open")).toBe(false);
    expect(h.names().includes("tear-off")).toBe(false);
    expect(h.log).toContainEqual(["move", { label: "popout:solo", x: 152 - (68 + 24), y: 130 - 16 }]);
    h.controller.move(h.at(52, 80, 0));
    expect(h.log.at(-1)?.[0]).toBe("zuvi-popout:geometry");
  });
});
