// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { beforePaint, coalescedBeforePaint, inFrame } from "../../../src/foundation/ui/beforePaint";

describe("beforePaint", () => {
  let frames: FrameRequestCallback[] = [];
  const runFrame = () => {
    const due = frames;
    frames = [];
    for (const callback of due) callback(0);
  };
  beforeEach(() => {
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  });
  afterEach(() => vi.unstubAllGlobals());

  it("waits for the next frame outside one, and finishes the current frame inside one", async () => {
    const order: string[] = [];
    beforePaint(() => order.push("from a task"));
    await Promise.resolve();
    expect(order).toEqual([]);
    inFrame(() => beforePaint(() => order.push("from frame work")));
    runFrame();
    // The task's job ran in this frame; the frame work's own one at its end, not a frame later.
    expect(order).toEqual(["from a task"]);
    await Promise.resolve();
    expect(order).toEqual(["from a task", "from frame work"]);
    expect(frames).toEqual([]);
  });

  it("runs a coalesced job once for every ask before the paint, and again after it", async () => {
    let runs = 0;
    const fit = coalescedBeforePaint(() => (runs += 1));
    fit();
    fit();
    fit();
    runFrame();
    expect(runs).toBe(1);
    fit();
    runFrame();
    expect(runs).toBe(2);
  });
});
