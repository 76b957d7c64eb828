import { describe, expect, it } from "vitest";
import { createSidebarDock, DOCKED_STORAGE_KEY, type DockStorage } from "../../../../src/workspace/sidebar/dockState";

function memoryStorage(initial: Record<string, string> = {}): DockStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, read: (key) => data[key] ?? null, write: (key, value) => void (data[key] = value) };
}

const pinned = () => createSidebarDock(memoryStorage({ [DOCKED_STORAGE_KEY]: "true" }));

describe("sidebar dock state", () => {
  it("docks a pinned sidebar only with 40 px to spare, then holds the dock down to 620 px", () => {
    const dock = pinned();
    const steps: Array<[number, boolean]> = [
      [600, false],
      [650, false],
      [660, true],
      [620, true],
      [619, false],
      [650, false],
      [660, true],
    ];
    for (const [width, docked] of steps) {
      dock.measure(width);
      expect([width, dock.effectivelyDocked()]).toEqual([width, docked]);
    }
    // Unreadable widths change nothing.
    for (const width of [0, -5, Number.NaN, Number.POSITIVE_INFINITY]) dock.measure(width);
    expect(dock.lastFrameWidth()).toBe(660);
  });

  it("trusts the stored pin at the first measurement", () => {
    const dock = pinned();
    dock.measure(625);
    expect(dock.effectivelyDocked()).toBe(true);
    expect(dock.visible()).toBe(true);
  });

  it.each([
    ["zoom 1.17", 1.17, 727],
    ["zoom 1", 1, 621],
  ])("pinning at 500 px (%s) asks for an agent pane of %#, stays pending and docks at 620 px", (_name, zoom, minWidth) => {
    const storage = memoryStorage();
    const dock = createSidebarDock(storage);
    dock.measure(500);
    const asked: number[] = [];
    let remeasured = 0;
    dock.togglePin(zoom, (width) => asked.push(width), () => (remeasured += 1));
    expect(asked).toEqual([minWidth]);
    expect(remeasured).toBe(1);
    expect(storage.data[DOCKED_STORAGE_KEY]).toBe("true");
    expect(dock.dockPending()).toBe(true);
    expect(dock.mayAutoClose()).toBe(false);
    // Not docked yet: the float stands in until the frame has room.
    expect([dock.effectivelyDocked(), dock.floatOpen()]).toEqual([false, true]);
    dock.measure(619);
    expect(dock.effectivelyDocked()).toBe(false);
    dock.measure(620);
    expect([dock.effectivelyDocked(), dock.dockPending(), dock.floatOpen()]).toEqual([true, false, false]);
    // Unpinning asks for nothing.
    dock.togglePin(zoom, (width) => asked.push(width), () => undefined);
    expect(asked).toEqual([minWidth]);
    expect(storage.data[DOCKED_STORAGE_KEY]).toBe("false");
  });

  it.each([
    ["a throwing store", { read: () => { throw new Error("denied"); }, write: () => undefined }],
    ["a stored \"yes\"", memoryStorage({ [DOCKED_STORAGE_KEY]: "yes" })],
  ])("reads %s as not pinned", (_name, storage) => {
    expect(createSidebarDock(storage as DockStorage).dockedPreference()).toBe(false);
  });

  it("toggles the drawer when narrow, and undocks, closes or opens the float when wide", () => {
    const dock = pinned();
    dock.measure(1400);
    dock.setWideMode(false);
    expect(dock.visible()).toBe(false);
    dock.toggle();
    expect([dock.drawerOpen(), dock.modalDrawer(), dock.visible()]).toEqual([true, true, true]);
    // Growing wide again closes the drawer and shows the dock.
    dock.setWideMode(true);
    expect([dock.drawerOpen(), dock.effectivelyDocked()]).toEqual([false, true]);
    dock.toggle();
    expect([dock.dockedPreference(), dock.visible()]).toEqual([false, false]);
    dock.setSuppressReentry(true);
    dock.toggle();
    expect([dock.floatOpen(), dock.suppressReentry()]).toEqual([true, false]);
    dock.toggle();
    expect(dock.floatOpen()).toBe(false);
    // Going narrow closes an open float.
    dock.toggle();
    dock.setWideMode(false);
    expect(dock.floatOpen()).toBe(false);
  });

  it("keeps a dragged float open until the buttons are released, and drops it when the drag is cancelled", () => {
    const dock = createSidebarDock(memoryStorage());
    dock.measure(1400);
    dock.setSuppressReentry(true);
    dock.beginFloatDrag();
    expect([dock.floatOpen(), dock.floatDrag(), dock.suppressReentry(), dock.mayAutoClose()]).toEqual([true, "dragging", false, false]);
    dock.endFloatDrag(false);
    expect(dock.floatDrag()).toBe("awaiting-entry");
    expect(dock.mayAutoClose()).toBe(false);
    dock.noteButtonsReleased();
    expect(dock.mayAutoClose()).toBe(true);
    dock.beginFloatDrag();
    dock.endFloatDrag(true);
    expect([dock.floatOpen(), dock.floatDrag()]).toEqual([false, "none"]);
  });

  it("keeps the union of open menus, and forgets them when the float closes", () => {
    const dock = createSidebarDock(memoryStorage());
    dock.measure(1400);
    dock.setFloatOpen(true);
    const removeFirst = dock.registerMenu({ left: 10, top: 100, right: 200, bottom: 180 });
    dock.registerMenu({ left: 150, top: 40, right: 320, bottom: 120 });
    expect(dock.menuUnion()).toEqual({ left: 10, top: 40, right: 320, bottom: 180 });
    removeFirst();
    expect(dock.menuUnion()).toEqual({ left: 150, top: 40, right: 320, bottom: 120 });
    dock.setFloatOpen(false);
    expect([dock.menusOpen(), dock.menuUnion()]).toEqual([false, null]);
    // A float cannot open over a docked sidebar.
    dock.setDockedPreference(true);
    dock.setFloatOpen(true);
    expect([dock.effectivelyDocked(), dock.floatOpen()]).toEqual([true, false]);
  });
});
