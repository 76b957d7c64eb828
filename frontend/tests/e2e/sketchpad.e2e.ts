// The sketchpad in the app build, opened from the home composer's "+" menu, against the browser's
// real IndexedDB: autosave, what is (not) stored, clear, undo and redo of a fill, switching
// boards, closing, the hand-over to the composer, and how it looks in both themes.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

interface StoredBoard {
  id: string;
  name: string;
  strokes: { tool: string; points: unknown[] }[];
  preview: string;
  updatedAt: number;
}

async function openHome(theme: "dark" | "light" | "system" = "dark"): Promise<Page> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: 1280, height: 860 });
  await announceServices(page, bed.serviceUrls());
  await skipStartupSplash(page);
  await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
  await bed.openWorkspace(page);
  await page.locator(".tovu-home[data-phase]").waitFor();
  // Every test starts without boards.
  await page.evaluate(
    () =>
      new Promise<void>((resolve, reject) => {
        const request = indexedDB.deleteDatabase("tovu-sketchpad");
        request.onsuccess = () => resolve();
        request.onerror = () => reject(request.error);
      }),
  );
  return page;
}

const sketchpad = (page: Page) => page.getByTestId("sketchpad");
const saveState = (page: Page) => sketchpad(page).getAttribute("data-save-state");
const strokeCount = async (page: Page) => Number(await sketchpad(page).getAttribute("data-stroke-count"));

async function openSketchpad(page: Page): Promise<void> {
  await page.locator(".tovu-home [data-testid=composer-plus]").click();
  await page.locator("[data-testid=composer-plus-menu] [data-kind=sketchpad]").click();
  await expect.poll(() => sketchpad(page).getAttribute("data-board-id")).toMatch(/^sb_/);
  // The canvas has been laid out.
  await expect.poll(() => page.getByTestId("sketchpad-canvas").evaluate((canvas: HTMLCanvasElement) => canvas.clientWidth)).toBeGreaterThan(100);
}

/** The page position of a point in board units. */
async function at(page: Page, x: number, y: number): Promise<{ x: number; y: number }> {
  const box = (await page.getByTestId("sketchpad-canvas").boundingBox())!;
  return { x: box.x + (x / 1600) * box.width, y: box.y + (y / 1000) * box.height };
}

/** Drags through the points (board units) with the current tool. */
async function drag(page: Page, ...points: [number, number][]): Promise<void> {
  const [first, ...rest] = await Promise.all(points.map(([x, y]) => at(page, x, y)));
  await page.mouse.move(first!.x, first!.y);
  await page.mouse.down();
  for (const point of rest) await page.mouse.move(point.x, point.y, { steps: 4 });
  await page.mouse.up();
}

async function clickBoard(page: Page, x: number, y: number): Promise<void> {
  const point = await at(page, x, y);
  await page.mouse.click(point.x, point.y);
}

const tool = (page: Page, name: string) => page.locator(`[data-testid=sketchpad-toolbar] [data-tool=${name}]`).click();
const colour = (page: Page, hex: string) => page.locator(`[data-testid=sketchpad-toolbar] [data-colour="${hex}"]`).click();

/** The visible canvas's colour at a board point, as "#rrggbb". */
const pixel = (page: Page, x: number, y: number) =>
  page.getByTestId("sketchpad-canvas").evaluate(
    (canvas: HTMLCanvasElement, [bx, by]) => {
      const data = canvas.getContext("2d")!.getImageData(Math.floor((bx! / 1600) * canvas.width), Math.floor((by! / 1000) * canvas.height), 1, 1).data;
      return `#${[data[0], data[1], data[2]].map((v) => v!.toString(16).padStart(2, "0")).join("")}`;
    },
    [x, y],
  );

const storedBoards = (page: Page) =>
  page.evaluate(
    () =>
      new Promise<StoredBoard[]>((resolve, reject) => {
        const open = indexedDB.open("tovu-sketchpad", 1);
        open.onupgradeneeded = () => open.result.createObjectStore("boards", { keyPath: "id" });
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const request = open.result.transaction("boards").objectStore("boards").getAll();
          request.onsuccess = () => {
            open.result.close();
            resolve((request.result as StoredBoard[]).sort((a, b) => b.updatedAt - a.updatedAt));
          };
          request.onerror = () => reject(request.error);
        };
      }),
  );
/** Draws a pen stroke through board points and, in the same task, presses Escape or opens the
 * history entry of `board`: "right after" the stroke, whatever the machine's load. */
async function strokeThen(page: Page, points: [number, number][], then: { escape: true } | { board: string }): Promise<void> {
  const client = await Promise.all(points.map(([x, y]) => at(page, x, y)));
  await page.evaluate(
    ([path, next]) => {
      const canvas = document.querySelector("[data-testid=sketchpad-canvas]")!;
      const send = (type: string, point: { x: number; y: number }) =>
        canvas.dispatchEvent(new PointerEvent(type, { clientX: point.x, clientY: point.y, button: 0, buttons: 1, pointerId: 1, pointerType: "mouse", isPrimary: true, bubbles: true }));
      send("pointerdown", path[0]!);
      for (const point of path.slice(1)) send("pointermove", point);
      send("pointerup", path[path.length - 1]!);
      if ("escape" in next) document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      else document.querySelector<HTMLButtonElement>(`[data-testid=sketchpad-board][data-board-id="${next.board}"] button`)!.click();
    },
    [client, then] as const,
  );
}

/** Records when the last stroke was committed and how long after it each save started. */
const watchSaveTiming = (page: Page) =>
  page.evaluate(() => {
    const record = { lastPointer: 0, gaps: [] as number[] };
    (window as unknown as { saveTiming: typeof record }).saveTiming = record;
    const canvas = document.querySelector("[data-testid=sketchpad-canvas]")!;
    // A fill is committed as the pointer goes down, any other stroke as it comes up.
    const filling = () => document.querySelector("[data-tool][aria-pressed=true]")?.getAttribute("data-tool") === "fill";
    canvas.addEventListener("pointerdown", () => filling() && (record.lastPointer = performance.now()), true);
    canvas.addEventListener("pointerup", () => !filling() && (record.lastPointer = performance.now()), true);
    const dialog = document.querySelector("[data-testid=sketchpad]")!;
    new MutationObserver(() => {
      if (dialog.getAttribute("data-save-state") === "saving") record.gaps.push(performance.now() - record.lastPointer);
    }).observe(dialog, { attributes: true, attributeFilter: ["data-save-state"] });
  });
/** How long after the last committed stroke each save started. */
const saveGaps = (page: Page) => page.evaluate(() => (window as unknown as { saveTiming: { gaps: number[] } }).saveTiming.gaps);

const storedNames = async (page: Page) => (await storedBoards(page)).map((board) => `${board.name}:${board.strokes.length}`);

describe("sketchpad in Chromium", () => {
  it.each(["dark", "light"] as const)("stores a drawing 700 ms after the last stroke, with a PNG thumbnail (%s theme)", async (theme) => {
    const page = await openHome(theme);
    await openSketchpad(page);
    expect(await page.getByTestId("sketchpad-name").inputValue()).toBe("画板 1");
    expect(await page.getByTestId("sketchpad-insert").isDisabled()).toBe(true);

    await watchSaveTiming(page);
    await drag(page, [200, 200], [420, 260], [640, 220], [760, 380]);
    await tool(page, "rect");
    await drag(page, [900, 160], [1400, 560]);
    await tool(page, "fill");
    await colour(page, "#8B5CF6");
    await clickBoard(page, 1100, 300);
    await tool(page, "arrow");
    await colour(page, "#EF4444");
    await drag(page, [300, 800], [880, 520]);
    await tool(page, "ellipse");
    await colour(page, "#10B981");
    await drag(page, [1000, 680], [1450, 920]);
    await expect.poll(() => saveState(page)).toBe("saved");
    // Each stroke restarts the delay: a save begins 700 ms after the last one at the earliest.
    const gaps = await saveGaps(page);
    expect(gaps.length).toBeGreaterThan(0);
    for (const gap of gaps) expect(gap).toBeGreaterThanOrEqual(695);
    const [stored] = await storedBoards(page);
    expect(stored).toMatchObject({ name: "画板 1", strokes: [{ tool: "pen" }, { tool: "rect" }, { tool: "fill" }, { tool: "arrow" }, { tool: "ellipse" }] });
    expect(stored!.preview).toMatch(/^data:image\/png;base64,/);
    expect(await pixel(page, 1100, 300)).toBe("#8b5cf6");
    expect(await page.getByTestId("sketchpad-status").textContent()).toBe("已保存");

    // A second board: the history strip shows both, the open one ringed.
    await page.getByTestId("sketchpad-new").click();
    expect(await page.getByTestId("sketchpad-name").inputValue()).toBe("画板 2");
    await tool(page, "pen");
    await drag(page, [240, 300], [600, 700], [900, 300]);
    await expect.poll(() => page.getByTestId("sketchpad-board").count()).toBe(2);
    expect(await page.getByTestId("sketchpad-insert").isEnabled()).toBe(true);
    await saveScreenshot(page, `sketchpad-${theme}`);
    await page.close();
    // Many strokes, each a few browser round trips: a loaded machine needs more than the default.
  }, 90_000);

  it("stores an untouched new board only once it is renamed; a refused save stays dirty and warns", async () => {
    const page = await openHome();
    await openSketchpad(page);
    expect(await saveState(page)).toBe("idle");
    expect(await page.getByTestId("sketchpad-history").textContent()).toContain("还没有画板");
    await page.getByTestId("sketchpad-close").click();
    await sketchpad(page).waitFor({ state: "detached" });
    expect(await storedBoards(page)).toEqual([]);

    await openSketchpad(page);
    await page.getByTestId("sketchpad-name").fill("登录页线框");
    await expect.poll(() => storedNames(page)).toEqual(["登录页线框:0"]);
    expect((await storedBoards(page))[0]!.preview).toMatch(/^data:image\/png;base64,/);

    // A refused write keeps the change waiting and warns; the next change tries again.
    await page.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      (window as unknown as { restorePut: () => void }).restorePut = () => (IDBObjectStore.prototype.put = put);
      IDBObjectStore.prototype.put = () => {
        throw new DOMException("disk full", "QuotaExceededError");
      };
    });
    await drag(page, [100, 100], [400, 300]);
    await page.getByText("画板保存失败，请再试", { exact: true }).waitFor();
    expect(await saveState(page)).toBe("dirty");
    await page.evaluate(() => (window as unknown as { restorePut: () => void }).restorePut());
    await drag(page, [500, 100], [800, 300]);
    await expect.poll(() => storedNames(page)).toEqual(["登录页线框:2"]);
    await expect.poll(() => saveState(page)).toBe("saved");
    await page.close();
  });

  it("clears on a second press only; undo removes a fill and redo restores it; a fill on a grid dot fills the background; the board follows the theme", async () => {
    const page = await openHome("system");
    await page.emulateMedia({ colorScheme: "dark" });
    await openSketchpad(page);
    await drag(page, [100, 100], [300, 120]);
    const clear = page.getByTestId("sketchpad-clear");
    await clear.click();
    expect(await strokeCount(page)).toBe(1);
    expect(await clear.getAttribute("title")).toBe("再点一次确认清空");
    await clear.click();
    expect(await strokeCount(page)).toBe(0);
    expect(await clear.getAttribute("title")).toBe("清空");

    // (40, 40) is a dot of the grid; the grid is not part of what the bucket looks at.
    await tool(page, "fill");
    await colour(page, "#3B82F6");
    await clickBoard(page, 40, 40);
    expect(await pixel(page, 40, 40)).toBe("#3b82f6");
    expect(await pixel(page, 1560, 960)).toBe("#3b82f6");
    await page.getByTestId("sketchpad-undo").click();
    expect(await pixel(page, 800, 500)).not.toBe("#3b82f6");
    expect(await page.getByTestId("sketchpad-redo").isEnabled()).toBe(true);
    await page.keyboard.press("Control+Shift+Z");
    expect(await pixel(page, 800, 500)).toBe("#3b82f6");
    await page.keyboard.press("Control+z");
    expect(await strokeCount(page)).toBe(0);
    // A new stroke after an undo empties the redo stack.
    await tool(page, "line");
    await drag(page, [100, 100], [500, 500]);
    expect(await page.getByTestId("sketchpad-redo").isDisabled()).toBe(true);

    // The theme's ink is the drawing colour; when the theme changes, board and colour follow.
    const pressedColour = () => page.locator("[data-testid=sketchpad-toolbar] [data-colour][aria-pressed=true]").first().getAttribute("data-colour");
    await colour(page, "#ededf2");
    expect(await pixel(page, 20, 20)).toBe("#1a1a1d");
    await page.emulateMedia({ colorScheme: "light" });
    await expect.poll(() => pixel(page, 20, 20)).toBe("#e0e0e2");
    expect(await pressedColour()).toBe("#17171c");
    await page.close();
  });

  it("saves a dirty board before Escape closes it; a standalone page closes it too, still saving", async () => {
    const page = await openHome();
    await openSketchpad(page);
    await strokeThen(page, [[100, 100], [300, 250], [500, 400]], { escape: true });
    await sketchpad(page).waitFor({ state: "detached" });
    expect(await storedNames(page)).toEqual(["画板 1:1"]);

    await openSketchpad(page);
    await drag(page, [600, 100], [900, 400]);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("zuvi:open-settings", { detail: {} })));
    await sketchpad(page).waitFor({ state: "detached" });
    await page.locator("[data-settings-route]").waitFor();
    await expect.poll(() => storedNames(page)).toEqual(["画板 1:2"]);
    await page.close();
  });

  it("stores the board left right after a stroke with its own strokes and name, off the new board's state", async () => {
    const page = await openHome();
    await openSketchpad(page);
    await page.getByTestId("sketchpad-name").fill("甲");
    await drag(page, [100, 100], [400, 400]);
    await expect.poll(() => saveState(page)).toBe("saved");
    const first = (await storedBoards(page))[0]!;

    await page.getByTestId("sketchpad-new").click();
    await page.getByTestId("sketchpad-name").fill("乙");
    await tool(page, "rect");
    await drag(page, [800, 200], [1200, 600]);
    await tool(page, "pen");
    // A pen stroke and, in the same task, back to the first board before the delay ran out.
    await strokeThen(page, [[900, 300], [950, 600], [1000, 900]], { board: first.id });
    expect(await page.getByTestId("sketchpad-name").inputValue()).toBe("甲");
    expect(await saveState(page)).toBe("saved");
    await expect.poll(() => storedNames(page)).toEqual(["乙:2", "甲:1"]);
    const [second, firstAgain] = await storedBoards(page);
    expect(second!.strokes.map((stroke) => stroke.tool)).toEqual(["rect", "pen"]);
    expect(second!.preview).not.toBe(firstAgain!.preview);
    expect(firstAgain!.strokes).toEqual(first.strokes);
    expect(await saveState(page)).toBe("saved");
    expect(await strokeCount(page)).toBe(1);

    // Deleting the open board takes two presses and opens the newest remaining one.
    const badge = page.locator(`[data-testid=sketchpad-board][data-board-id="${first.id}"] [data-testid=sketchpad-delete]`);
    await badge.click();
    expect(await badge.getAttribute("title")).toBe("再点一次确认删除");
    expect(await page.getByTestId("sketchpad-board").count()).toBe(2);
    await badge.click();
    await expect.poll(() => page.getByTestId("sketchpad-name").inputValue()).toBe("乙");
    expect(await storedNames(page)).toEqual(["乙:2"]);
    await page.close();
  });

  it("pastes the board into the home composer as a PNG named after it, unless it is over the limit", async () => {
    const page = await openHome();
    await openSketchpad(page);
    await page.getByTestId("sketchpad-name").fill("首页草图");
    await drag(page, [200, 200], [800, 600]);
    await page.evaluate(() => ((window as unknown as { __ZUVI_SKETCHPAD_PICTURE_LIMIT__: number }).__ZUVI_SKETCHPAD_PICTURE_LIMIT__ = 100));
    await page.getByTestId("sketchpad-insert").click();
    await page.getByText("图片超过 8MB，无法作为附件", { exact: true }).waitFor();
    expect(await sketchpad(page).isVisible()).toBe(true);
    expect(await page.locator(".tovu-home [data-testid=attachment-chip]").count()).toBe(0);

    await page.evaluate(() => delete (window as unknown as { __ZUVI_SKETCHPAD_PICTURE_LIMIT__?: number }).__ZUVI_SKETCHPAD_PICTURE_LIMIT__);
    await page.getByTestId("sketchpad-insert").click();
    await sketchpad(page).waitFor({ state: "detached" });
    const chip = page.locator(".tovu-home [data-testid=attachment-chip]");
    await chip.waitFor();
    expect(await chip.textContent()).toContain("首页草图.png");
    expect(await chip.locator("img").getAttribute("src")).toMatch(/^data:image\/png;base64,/);
    expect(await storedNames(page)).toEqual(["首页草图:1"]);
    await page.close();
  });
});
