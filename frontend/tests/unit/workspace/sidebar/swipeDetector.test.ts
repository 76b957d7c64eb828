import { describe, expect, it } from "vitest";
import { SwipeDetector, type Swipe, type SwipeDirection } from "../../../../src/workspace/sidebar/swipeDetector";
import { createManualClock } from "../../../support/manualClock";

function detector(defers: (direction: SwipeDirection) => boolean = () => false) {
  const clock = createManualClock();
  const swipes: Swipe[] = [];
  const ends: string[] = [];
  const swipe = new SwipeDetector({
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    onSwipe: (s) => swipes.push(s),
    defers,
    onGestureEnd: (channel) => ends.push(channel),
  });
  return { clock, swipes, ends, swipe };
}

const touch = { pointerId: 1, pointerType: "touch", isPrimary: true };

/** A two-finger swipe of `total` px in 10 steps 10 ms apart, with a little vertical drift. */
async function wheelSwipe(d: ReturnType<typeof detector>, total: number, dy = 1) {
  for (let i = 0; i < 10; i += 1) {
    d.swipe.wheel(total / 10, dy);
    await d.clock.advance(10);
  }
}

describe("swipe detector", () => {
  it("swipes by wheel from 160 px, once per 700 ms, and ends the gesture after 150 ms of quiet", async () => {
    const d = detector();
    await wheelSwipe(d, 150);
    await d.clock.advance(200);
    expect(d.swipes).toEqual([]);
    expect(d.ends).toEqual(["wheel"]);

    await wheelSwipe(d, 170);
    expect(d.swipes).toEqual([{ direction: "left", durationMs: 90, channel: "wheel" }]);
    await d.clock.advance(200);
    // A second swipe inside the cooldown does nothing; after it, a negative dx swipes right.
    await wheelSwipe(d, 170);
    await d.clock.advance(200);
    expect(d.swipes).toHaveLength(1);
    await d.clock.advance(300);
    await wheelSwipe(d, -170);
    expect(d.swipes.map((s) => s.direction)).toEqual(["left", "right"]);
  });

  it("ignores wheel readings that are mostly vertical, and a purely vertical one starts afresh", async () => {
    const d = detector();
    await wheelSwipe(d, 170, 12); // 170 px across, 120 px down: not twice as far across
    await d.clock.advance(200);
    d.swipe.wheel(100, 0);
    d.swipe.wheel(0, 40);
    d.swipe.wheel(100, 0);
    await d.clock.advance(200);
    expect(d.swipes).toEqual([]);
  });

  it("fires a deferred wheel swipe when the gesture ends, and drops it when the fingers turn back", async () => {
    const d = detector((direction) => direction === "left");
    await wheelSwipe(d, 200);
    expect(d.swipes).toEqual([]);
    await d.clock.advance(150);
    expect(d.swipes.map((s) => [s.direction, s.channel])).toEqual([["left", "wheel"]]);
    await d.clock.advance(700);
    await wheelSwipe(d, 200);
    await wheelSwipe(d, -40);
    await d.clock.advance(150);
    expect(d.swipes).toHaveLength(1);
  });

  it.each([
    ["64 px fires while moving", [[64, 0, 200]], true, false],
    ["40 px released within 60 ms", [[40, 0, 60]], false, true],
    ["20 px released fast", [[20, 0, 10]], false, false],
    ["40 px released slowly", [[40, 0, 400]], false, false],
    ["a vertical start", [[0, 20, 10], [80, 20, 20]], false, false],
  ] as const)("touch: %s", async (_name, moves, firesOnMove, firesOnRelease) => {
    const d = detector();
    d.swipe.pointerDown({ ...touch, x: 300, y: 300 });
    let last = { x: 300, y: 300 };
    for (const [dx, dy, at] of moves) {
      await d.clock.advance(at - (d.clock.now() - 1_000_000));
      last = { x: 300 - dx, y: 300 + dy };
      d.swipe.pointerMove({ pointerId: 1, ...last });
    }
    expect(d.swipes.length).toBe(firesOnMove ? 1 : 0);
    d.swipe.pointerUp({ pointerId: 1, ...last });
    expect(d.swipes.length).toBe(firesOnMove || firesOnRelease ? 1 : 0);
    if (d.swipes[0]) expect(d.swipes[0]).toMatchObject({ direction: "left", channel: "touch" });
    expect(d.ends).toEqual(["touch"]);
  });

  it("touch: locks a horizontal move so it does not scroll, and a deferred left swipe fires on release only", () => {
    const d = detector((direction) => direction === "left");
    d.swipe.pointerDown({ ...touch, x: 300, y: 300 });
    expect(d.swipe.pointerMove({ pointerId: 1, x: 295, y: 300 })).toBe(false);
    expect(d.swipe.pointerMove({ pointerId: 1, x: 288, y: 302 })).toBe(true);
    d.swipe.pointerMove({ pointerId: 1, x: 200, y: 302 });
    expect(d.swipes).toEqual([]);
    d.swipe.pointerUp({ pointerId: 1, x: 200, y: 302 });
    expect(d.swipes.map((s) => s.direction)).toEqual(["left"]);
    // A mouse or a second finger starts nothing.
    d.swipe.pointerDown({ ...touch, pointerType: "mouse", x: 0, y: 0 });
    d.swipe.pointerDown({ ...touch, isPrimary: false, x: 0, y: 0 });
    expect(d.swipe.pointerMove({ pointerId: 1, x: 200, y: 0 })).toBe(false);
  });
});
