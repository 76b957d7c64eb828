// Horizontal swipes from a touch pointer or a two-finger wheel (touchpad). Pure: time and timers
// are injected, the owner feeds it pointer and wheel readings and hears about swipes.

export const TOUCH_LOCK_PX = 10;
export const TOUCH_DIRECTNESS = 1.2;
export const TOUCH_TRIGGER_PX = 64;
export const TOUCH_FLICK_MIN_PX = 32;
export const TOUCH_FLICK_SPEED = 0.5; // px per ms
export const WHEEL_TRIGGER_PX = 160;
export const WHEEL_DIRECTNESS = 2;
export const SWIPE_COOLDOWN_MS = 700;
export const WHEEL_END_MS = 150;

export type SwipeDirection = "left" | "right";
export type SwipeChannel = "touch" | "wheel";

export interface Swipe {
  direction: SwipeDirection;
  durationMs: number;
  channel: SwipeChannel;
}

export interface SwipeOwner {
  now(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  onSwipe(swipe: Swipe): void;
  /** Whether a swipe in this direction waits for the gesture's end instead of firing at once. */
  defers?(direction: SwipeDirection): boolean;
  /** Every gesture's end, swiped or not. */
  onGestureEnd?(channel: SwipeChannel): void;
}

export interface PointerReading {
  pointerId: number;
  pointerType: string;
  isPrimary: boolean;
  x: number;
  y: number;
}

interface TouchGesture {
  pointerId: number;
  x: number;
  y: number;
  startedAt: number;
  locked: boolean;
  abandoned: boolean;
  fired: boolean;
}

interface WheelGesture {
  dx: number;
  dy: number;
  startedAt: number;
  fired: boolean;
  deferred: SwipeDirection | null;
  timer: unknown;
}

export class SwipeDetector {
  private touch: TouchGesture | null = null;
  private wheelGesture: WheelGesture | null = null;
  private lastSwipeAt = Number.NEGATIVE_INFINITY;

  constructor(private readonly owner: SwipeOwner) {}

  /** A pointer down; only the primary touch pointer starts a gesture. */
  pointerDown(reading: PointerReading): void {
    if (reading.pointerType !== "touch" || !reading.isPrimary) return;
    this.touch = { pointerId: reading.pointerId, x: reading.x, y: reading.y, startedAt: this.owner.now(), locked: false, abandoned: false, fired: false };
  }

  /** A pointer move; true when the gesture is locked horizontally and the move must not scroll. */
  pointerMove(reading: Pick<PointerReading, "pointerId" | "x" | "y">): boolean {
    const touch = this.touch;
    if (!touch || touch.pointerId !== reading.pointerId || touch.abandoned) return false;
    const dx = reading.x - touch.x;
    const dy = reading.y - touch.y;
    if (!touch.locked) {
      if (Math.abs(dx) >= TOUCH_LOCK_PX && Math.abs(dx) > TOUCH_DIRECTNESS * Math.abs(dy)) touch.locked = true;
      else {
        // A clearly vertical start is a scroll, not a swipe.
        if (Math.abs(dy) >= TOUCH_LOCK_PX) touch.abandoned = true;
        return false;
      }
    }
    if (!touch.fired && Math.abs(dx) >= TOUCH_TRIGGER_PX) {
      const direction: SwipeDirection = dx < 0 ? "left" : "right";
      if (!this.owner.defers?.(direction)) {
        touch.fired = true;
        this.fire(direction, touch.startedAt, "touch");
      }
    }
    return true;
  }

  pointerUp(reading: Pick<PointerReading, "pointerId" | "x" | "y">): void {
    const touch = this.touch;
    if (!touch || touch.pointerId !== reading.pointerId) return;
    this.touch = null;
    if (touch.locked && !touch.fired && !touch.abandoned) {
      const dx = reading.x - touch.x;
      const elapsed = Math.max(1, this.owner.now() - touch.startedAt);
      const distance = Math.abs(dx);
      if (distance >= TOUCH_TRIGGER_PX || (distance >= TOUCH_FLICK_MIN_PX && distance / elapsed >= TOUCH_FLICK_SPEED)) {
        this.fire(dx < 0 ? "left" : "right", touch.startedAt, "touch");
      }
    }
    this.owner.onGestureEnd?.("touch");
  }

  pointerCancel(pointerId: number): void {
    if (this.touch?.pointerId !== pointerId) return;
    this.touch = null;
    this.owner.onGestureEnd?.("touch");
  }

  /** A wheel reading (deltaX, deltaY in px). */
  wheel(dx: number, dy: number): void {
    if (Math.abs(dx) <= Math.abs(dy)) {
      if (dx === 0 && dy !== 0) this.endWheel(false);
      return;
    }
    // Turning back the other way is a new gesture, not the end of this one.
    if (this.wheelGesture && this.wheelGesture.dx !== 0 && Math.sign(dx) !== Math.sign(this.wheelGesture.dx)) this.endWheel(false);
    let gesture = this.wheelGesture;
    if (!gesture) {
      gesture = { dx: 0, dy: 0, startedAt: this.owner.now(), fired: false, deferred: null, timer: null };
      this.wheelGesture = gesture;
    } else this.owner.clearTimer(gesture.timer);
    gesture.dx += dx;
    gesture.dy += dy;
    gesture.timer = this.owner.setTimer(() => this.endWheel(true), WHEEL_END_MS);
    if (gesture.fired || gesture.deferred) return;
    if (Math.abs(gesture.dx) >= WHEEL_TRIGGER_PX && Math.abs(gesture.dx) > WHEEL_DIRECTNESS * Math.abs(gesture.dy)) {
      // Content moving left (a positive delta) is a left swipe.
      const direction: SwipeDirection = gesture.dx < 0 ? "right" : "left";
      if (this.owner.defers?.(direction)) gesture.deferred = direction;
      else {
        gesture.fired = true;
        this.fire(direction, gesture.startedAt, "wheel");
      }
    }
  }

  /** Drops any gesture in progress without a swipe. */
  reset(): void {
    this.touch = null;
    if (this.wheelGesture) this.owner.clearTimer(this.wheelGesture.timer);
    this.wheelGesture = null;
  }

  private endWheel(quiet: boolean): void {
    const gesture = this.wheelGesture;
    if (!gesture) return;
    this.owner.clearTimer(gesture.timer);
    this.wheelGesture = null;
    if (quiet && gesture.deferred && !gesture.fired) this.fire(gesture.deferred, gesture.startedAt, "wheel");
    this.owner.onGestureEnd?.("wheel");
  }

  private fire(direction: SwipeDirection, startedAt: number, channel: SwipeChannel): void {
    const now = this.owner.now();
    if (now - this.lastSwipeAt < SWIPE_COOLDOWN_MS) return;
    this.lastSwipeAt = now;
    this.owner.onSwipe({ direction, durationMs: now - startedAt, channel });
  }
}
