// The message list in a real browser against the fake engine: virtualisation of a long session,
// following the bottom, older pages at the top, the reading position across a remount, a toggle
// near the end, and how a turn and the group styles look in both themes.
import { beforeEach, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { IN_WEBKIT, presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine"] });
beforeEach(() => bed.fakes.control("engine", "reset", {}));

const engineUrl = () => bed.fakes.addresses.engine!.url;
/** In WebKitGTK the list is drawn as in the app: inside the workspace's font-size zoom (1.17 by
 * default). Chromium, which the app never runs in, draws it unzoomed. */
const APP_ZOOM = IN_WEBKIT ? "1.17" : null;

interface Opened {
  page: Page;
  sessionId: string;
}

/** A session (optionally with history messages), its transcript open at 1280 × 800. */
async function openTranscript(options: { page?: Page; theme?: "dark" | "light"; history?: unknown[]; verbosity?: "collapsed" | "expanded"; open?: boolean } = {}): Promise<Opened> {
  const page = options.page ?? (await bed.newPage());
  await page.setViewportSize({ width: 1280, height: 800 });
  await presetFakeShell(page, { desktop_runtime_info: { engineUrl: engineUrl() } });
  await bed.openHarness(page);
  const { id } = (await bed.fakes.control("engine", "sessions", { workspace: "/work/demo" })) as { id: string };
  if (options.history) await bed.fakes.control("engine", "transcript", { sessionId: id, messages: options.history });
  await page.evaluate(
    async ({ urls, theme, sessionId, verbosity, open, zoom }) => {
      const { conversation, transcript } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.stubSeams();
      conversation.applyTheme(theme);
      if (zoom) document.getElementById("root")!.style.setProperty("zoom", zoom);
      localStorage.setItem(`zuvi:agent-verbosity:${sessionId}`, JSON.stringify(verbosity));
      if (open) await transcript.open({ sessionId, workspace: "/work/demo" });
    },
    { urls: { engineUrl: engineUrl() }, theme: options.theme ?? "dark", sessionId: id, verbosity: options.verbosity ?? "expanded", open: options.open ?? true, zoom: APP_ZOOM },
  );
  return { page, sessionId: id };
}

const message = (id: string, role: string, text: string, createdAt: number) => ({
  id, role, createdAt, parts: [{ id: `${id}_p`, kind: "text", text }],
});

/** Alternating prompts and replies of a few lines each. */
function conversation(count: number, from = 0): Array<ReturnType<typeof message>> {
  return Array.from({ length: count }, (_, index) => {
    const n = from + index;
    return n % 2 === 0
      ? message(`m${n}`, "user", `第 ${n} 个问题：这个函数为什么会返回空值？`, 1_000 + n)
      : message(`m${n}`, "assistant", `第 ${n} 条回答。\n\n检查调用方传入的参数，空字符串会被当作缺省值处理。`, 1_000 + n);
  });
}

/** Streams events for the session through the fake engine (which records them in its history). */
const emit = (sessionId: string, events: unknown[]) => bed.fakes.control("engine", "emit", { sessionId, events });
/** Clicks where the element is now, as a pointer would, once it is the one under the pointer
 * there: the driver's own click may scroll its target into view, which would move the very
 * offset these tests watch. */
async function clickInPlace(target: Locator): Promise<void> {
  const point = async () => {
    const box = (await target.boundingBox())!;
    return { x: box.x + Math.min(box.width / 2, 40), y: box.y + box.height / 2 };
  };
  await expect.poll(async () => {
    const { x, y } = await point();
    return target.evaluate((element, [px, py]) => element.contains(document.elementFromPoint(px!, py!)), [x, y]);
  }).toBe(true);
  const { x, y } = await point();
  await target.page().mouse.click(x, y);
}
const loadAll = (page: Page) => page.evaluate(() => window.__harness.transcript.loadAll());
const metrics = (page: Page) => page.evaluate(() => window.__harness.transcript.metrics());

describe("message list", () => {
  it("keeps a 3,000-row session to a window of row elements and follows its end", async () => {
    const { page } = await openTranscript({ history: conversation(3_000) });
    expect(await loadAll(page)).toBe(3_000);
    await page.locator('[data-row-id="u_m2998"]').waitFor();
    await page.evaluate(() => window.__harness.transcript.frames(3));
    const shown = await metrics(page);
    expect(shown.rowElements).toBeLessThanOrEqual(80);
    expect(shown.scrollHeight - shown.clientHeight - shown.scrollTop).toBeLessThanOrEqual(80);
    expect(shown.following).toBe(true);
    await page.close();
  });

  it("stops following when scrolled up 100 px: streaming leaves the view alone and offers the way back", async () => {
    const { page, sessionId } = await openTranscript({ history: conversation(60) });
    await loadAll(page);
    await page.locator('[data-row-id="t_m59_m59_p"]').waitFor();
    await page.evaluate(() => window.__harness.transcript.frames(3));
    await page.evaluate(() => document.querySelector("[data-message-scroller]")!.scrollBy(0, -100));
    await expect.poll(async () => (await metrics(page)).following).toBe(false);
    await page.locator("[data-back-to-bottom]").waitFor();
    const before = (await metrics(page)).scrollTop;
    const streamed = [
      { type: "message.start", data: { id: "live", role: "assistant", createdAt: 9_000, parts: [] } },
      ...Array.from({ length: 20 }, (_, index) => ({
        type: "message.delta",
        data: { messageId: "live", partId: "p", partType: "text", delta: `第 ${index} 行输出，继续生成更多内容。\n\n` },
      })),
    ];
    await emit(sessionId, streamed);
    await page.locator('[data-row-id="t_live_p"]').waitFor({ state: "attached" });
    await expect.poll(() => page.evaluate(() => window.__harness.transcript.store()!.getMessage("live")?.parts[0])).toMatchObject({ text: expect.stringContaining("第 19 行") });
    await page.evaluate(() => window.__harness.transcript.frames(3));
    expect(Math.abs((await metrics(page)).scrollTop - before)).toBeLessThan(1);
    await page.locator("[data-back-to-bottom]").click();
    await expect.poll(async () => (await metrics(page)).following).toBe(true);
    await page.close();
  });

  it.each([
    { reader: "scrolled up 100 px", scrollUp: true },
    { reader: "following the end", scrollUp: false },
  ])("a picture in the last row that loads late, reader $reader", async ({ scrollUp }) => {
    const { assetId } = (await bed.fakes.control("engine", "assets", { width: 320, height: 240 })) as { assetId: string };
    const url = `${engineUrl()}/agent/asset/${assetId}`;
    const picture = { id: "pic", role: "assistant", createdAt: 9_000, parts: [{ id: "pic_p", kind: "image", image: { url, name: "late.png", mime: "image/png" } }] };
    // The engine holds the picture's answer until the test lets it go.
    await bed.fakes.control("engine", "script", { method: "GET", path: `/agent/asset/${assetId}`, hold: "picture" });
    const page = await bed.newPage();
    await openTranscript({ page, history: [...conversation(60), picture] });
    await loadAll(page);
    await page.locator('[data-row-id="i_pic_pic_p"]').waitFor();
    await expect.poll(async () => (await bed.fakes.requests("engine")).some((request) => request.path === `/agent/asset/${assetId}`)).toBe(true);
    await page.evaluate(() => window.__harness.transcript.frames(3));
    if (scrollUp) {
      await page.evaluate(() => document.querySelector("[data-message-scroller]")!.scrollBy(0, -100));
      await expect.poll(async () => (await metrics(page)).following).toBe(false);
    }
    const before = await metrics(page);
    expect(before.following).toBe(!scrollUp);
    await bed.fakes.control("engine", "release", { hold: "picture" });
    const image = page.locator('[data-row-id="i_pic_pic_p"] img');
    await expect.poll(() => image.evaluate((element) => (element as HTMLImageElement).complete && (element as HTMLImageElement).naturalHeight > 0)).toBe(true);
    // A loaded machine can hold the decoded picture's layout back a few frames.
    await expect.poll(async () => (await metrics(page)).scrollHeight).toBeGreaterThan(before.scrollHeight + 100);
    await page.evaluate(() => window.__harness.transcript.frames(3));
    if (scrollUp) {
      const after = await metrics(page);
      expect(Math.abs(after.scrollTop - before.scrollTop)).toBeLessThan(1);
      expect(after.following).toBe(false);
    } else {
      await expect.poll(async () => {
        const after = await metrics(page);
        return after.scrollHeight - after.clientHeight - after.scrollTop;
      }).toBeLessThanOrEqual(1);
    }
    await page.close();
  });

  it("at the top asks for the older page and keeps the first visible row in place", async () => {
    const { page } = await openTranscript({ history: conversation(90) });
    await page.locator('[data-row-id="t_m89_m89_p"]').waitFor();
    await page.evaluate(() => window.__harness.transcript.frames(3));
    await page.evaluate(() => {
      document.querySelector("[data-message-scroller]")!.scrollTop = 0;
    });
    await expect
      .poll(async () => (await bed.fakes.requests("engine")).some((request) => request.path.endsWith("/messages") && request.query.cursor === "cur_m60"))
      .toBe(true);
    const anchor = await page.evaluate(() => window.__harness.transcript.firstVisibleRow());
    await page.locator('[data-row-id="t_m59_m59_p"]').waitFor({ state: "attached" });
    await expect.poll(() => page.evaluate(() => window.__harness.transcript.store()!.loadingOlder())).toBe(false);
    await page.evaluate(() => window.__harness.transcript.frames(3));
    const after = await page.evaluate((id) => window.__harness.transcript.rowTop(id), anchor!.id);
    expect(after).not.toBeNull();
    expect(Math.abs(after! - anchor!.top)).toBeLessThanOrEqual(2);
    await page.close();
  });

  it("restores the reading position when the list is mounted again", async () => {
    const { page } = await openTranscript({ history: conversation(200) });
    await loadAll(page);
    await page.locator('[data-row-id="u_m198"]').waitFor();
    await page.evaluate(() => {
      const scroller = document.querySelector("[data-message-scroller]")!;
      scroller.scrollTop = scroller.scrollHeight / 2;
    });
    await expect.poll(async () => (await metrics(page)).following).toBe(false);
    // Rows drawn for the first time there are measured and the list keeps what is on screen in
    // place, which moves the offset by a few pixels: the reader's position is the settled one.
    await page.evaluate(() => window.__harness.transcript.frames(3));
    const before = (await metrics(page)).scrollTop;
    const row = await page.evaluate(() => window.__harness.transcript.firstVisibleRow());
    await page.evaluate(() => window.__harness.transcript.setShown(false));
    await page.locator("[data-message-scroller]").waitFor({ state: "detached" });
    await page.evaluate(() => window.__harness.transcript.setShown(true));
    await expect.poll(async () => Math.abs((await metrics(page)).scrollTop - before)).toBeLessThan(1);
    expect(await page.evaluate(() => window.__harness.transcript.firstVisibleRow())).toEqual(row);
    expect((await metrics(page)).following).toBe(false);
    await page.close();
  });

  it("jumps to a message, and returns to it after a spell hidden", async () => {
    const { page } = await openTranscript({ history: conversation(200) });
    await loadAll(page);
    await page.locator('[data-row-id="u_m198"]').waitFor();
    const topOf = (id: string) => page.evaluate((rowId) => window.__harness.transcript.rowTop(rowId), id);
    const atTop = async (id: string) => Math.abs((await topOf(id)) ?? 999) <= 1;
    await page.evaluate(() => window.__harness.transcript.jump("m100"));
    await expect.poll(() => atTop("u_m100")).toBe(true);
    expect((await metrics(page)).following).toBe(false);
    const setHidden = (hidden: boolean) => page.evaluate((value) => {
      document.querySelector<HTMLElement>('[data-testid="transcript-frame"]')!.style.display = value ? "none" : "";
    }, hidden);
    await setHidden(true);
    await page.evaluate(() => window.__harness.transcript.frames(3));
    await setHidden(false);
    await expect.poll(() => atTop("u_m100")).toBe(true);
    // Following the end, a hidden spell ends at the end again.
    await page.locator("[data-back-to-bottom]").click();
    await expect.poll(async () => (await metrics(page)).following).toBe(true);
    await setHidden(true);
    await page.evaluate(() => window.__harness.transcript.frames(3));
    await setHidden(false);
    await expect.poll(async () => {
      const shown = await metrics(page);
      return shown.scrollHeight - shown.clientHeight - shown.scrollTop <= 80;
    }).toBe(true);
    await page.close();
  });

  it("opening and closing a group near the end leaves the view where it was", async () => {
    const { page, sessionId } = await openTranscript({ verbosity: "collapsed", history: conversation(40) });
    const tools = ["r1", "r2", "r3", "b1", "g1", "e1"];
    const names: Record<string, string> = { r: "read", b: "bash", g: "grep", e: "edit" };
    await emit(sessionId, [
      { type: "message.end", data: { id: "a_tools", role: "assistant", createdAt: 5_000, finishReason: "toolUse", parts: tools.map((id) => ({ id: `pt_${id}`, kind: "tool", toolCallId: id })) } },
      ...tools.flatMap((id) => [
        { type: "tool.start", data: { toolCallId: id, tool: names[id[0]!], title: `${names[id[0]!]} src/${id}.ts`, messageId: "a_tools" } },
        { type: "tool.end", data: { toolCallId: id, status: "success", result: "ok" } },
      ]),
    ]);
    const header = page.locator('[data-group="g_c_r1"] > button');
    await header.waitFor();
    await page.evaluate(() => window.__harness.transcript.frames(3));
    const before = (await metrics(page)).scrollTop;
    await clickInPlace(header);
    await page.locator('[data-group="g_c_r1"] [data-tool-call="e1"]').waitFor();
    await page.evaluate(() => window.__harness.transcript.frames(4));
    expect(Math.abs((await metrics(page)).scrollTop - before)).toBeLessThan(1);
    await clickInPlace(header);
    await page.locator('[data-group="g_c_r1"] [data-tool-call="e1"]').waitFor({ state: "detached" });
    await page.evaluate(() => window.__harness.transcript.frames(4));
    expect(Math.abs((await metrics(page)).scrollTop - before)).toBeLessThan(1);
    await page.close();
  });
});

// A reply whose chunks split its Markdown marks (bold, inline code, a fence, a link, CJK), paced
// one chunk per painted frame or more, as an engine streams it. After every frame the reply's
// text on screen must be a prefix of its final text (its marks aside: a mark still open shows as
// typed), and the reply's end must stay in view with follow mode on.
const STREAMED_REPLY = [
  "Reply ready. Let's work on **写一个 hello world**.",
  "Run `npm test` first, then read [the guide](https://example.com/guide) — 中文**加粗**和`代码`混排。",
  "```ts\nconst greeting = \"你好\";\nconsole.log(greeting);\n```",
  ...Array.from({ length: 4 }, (_, index) => `第 ${index + 1} 步：检查输出，**确认**结果与 \`expected\` 一致。`),
  "完成。",
].join("\n\n");

/** Cuts after every mark character, so each mark arrives split from its partner. */
function cutAtMarks(text: string): string[] {
  const chunks: string[] = [];
  let start = 0;
  for (let index = 0; index < text.length; index++) {
    if ("*`[]()".includes(text[index]!)) {
      chunks.push(text.slice(start, index + 1));
      start = index + 1;
    }
  }
  if (start < text.length) chunks.push(text.slice(start));
  return chunks.filter((chunk) => chunk !== "");
}
const cutEvery = (size: number) => (text: string) => Array.from({ length: Math.ceil(text.length / size) }, (_, index) => text.slice(index * size, (index + 1) * size));

interface FrameSample {
  text: string | null;
  rowBelowView: number;
  following: boolean;
  backToBottom: boolean;
}

describe("a reply streaming in chunks", () => {
  it.each([
    { chunking: "of a dozen characters", cut: cutEvery(12), openAt: 0 },
    { chunking: "of five characters", cut: cutEvery(5), openAt: 0 },
    { chunking: "cut right after every mark", cut: cutAtMarks, openAt: 0 },
    // Whole paragraphs at once: the reply grows by more than the follow distance between the
    // list's scroll to the end and the scroll event it brings.
    { chunking: "of whole paragraphs", cut: (text: string) => text.split(/(?<=\n\n)/), openAt: 0 },
    // The session page opens while the reply streams (a prompt sent from the home page), and its
    // first history page answers late, holding part of what the stream already brought.
    { chunking: "of a dozen characters, opened mid-reply", cut: cutEvery(12), openAt: 10 },
  ])("chunks $chunking: every frame shows a prefix of the final text, and the reply's end", async ({ cut, openAt }) => {
    const page = await bed.newPage();
    const { sessionId } = await openTranscript({ page, history: conversation(6), open: openAt === 0 });
    await page.setViewportSize({ width: 1000, height: 360 });
    if (openAt === 0) await page.locator('[data-row-id="t_m5_m5_p"]').waitFor();
    else await bed.fakes.control("engine", "session-page", { slowMessages: { delayMs: 300, times: 1 } });
    const { samples, final } = await page.evaluate(async ({ engine, chunks, full, sessionId, openAt }) => {
      const { transcript } = window.__harness;
      const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
      const scroller = () => document.querySelector<HTMLElement>("[data-message-scroller]");
      // What the reply reads on screen: its blocks' text, code blocks by their code only.
      const read = (): string | null => {
        const view = scroller()?.querySelector('[data-row-id="t_live_p"] [data-markdown-view]');
        if (!view) return null;
        const copy = view.cloneNode(true) as HTMLElement;
        for (const chrome of copy.querySelectorAll(".tovu-code-header, .tovu-code-lines")) chrome.remove();
        return copy.textContent ?? "";
      };
      const samples: FrameSample[] = [];
      let sampling = true;
      // Sampled after each frame is painted (a task queued from the frame callback), so the list
      // has had its chance to follow what the frame drew.
      const sample = () => {
        if (!sampling) return;
        const list = scroller();
        const row = list?.querySelector('[data-row-id="t_live_p"]');
        const bottom = row && list ? row.getBoundingClientRect().bottom - list.getBoundingClientRect().bottom : 0;
        samples.push({
          text: read(),
          rowBelowView: bottom,
          following: document.querySelector("[data-message-list]")?.getAttribute("data-following") === "true",
          backToBottom: Boolean(document.querySelector("[data-back-to-bottom]")),
        });
        requestAnimationFrame(() => setTimeout(sample));
      };
      requestAnimationFrame(() => setTimeout(sample));
      const post = async (events: unknown[]) => {
        const response = await fetch(`${engine}/__fixture/emit`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ sessionId, events }) });
        if (!response.ok) throw new Error(`emit: ${response.status}`);
      };
      const textNow = () => (transcript.store()?.getMessage("live")?.parts[0] as { text?: string } | undefined)?.text ?? "";
      let opened: Promise<void> | null = null;
      const open = () => (opened ??= transcript.open({ sessionId, workspace: "/work/demo" }));
      if (openAt === 0) open();
      await post([{ type: "message.start", data: { id: "live", role: "assistant", createdAt: 9_000, parts: [] } }]);
      let sent = "";
      for (const [index, chunk] of chunks.entries()) {
        if (index === openAt) open();
        sent += chunk;
        await post([{ type: "message.delta", data: { messageId: "live", partId: "p", partType: "text", delta: chunk } }]);
        // Paced by what the page took in: one chunk per painted frame at most.
        // (at most a second's frames: a chunk the store never shows is the text check's to judge)
        for (let wait = 0; opened && textNow() !== sent && wait < 60; wait++) await frame();
        await frame();
      }
      await post([{ type: "message.end", data: { id: "live", role: "assistant", createdAt: 9_000, finishReason: "stop", parts: [{ id: "p", kind: "text", text: full }] } }]);
      await opened;
      for (let i = 0; i < 6; i++) await frame();
      await new Promise((resolve) => setTimeout(resolve));
      sampling = false;
      return { samples, final: read() };
    }, { engine: engineUrl(), chunks: cut(STREAMED_REPLY), full: STREAMED_REPLY, sessionId, openAt });
    // Marks aside: emphasis, code and link brackets, a link's target, and white space.
    const plain = (text: string) => text.replace(/\]\([^)\s]*\)?/g, "").replace(/[*`_~[\]]/g, "").replace(/\s+/g, "");
    expect(final).not.toBeNull();
    expect(plain(final!)).toBe(plain(STREAMED_REPLY.replace(/```ts/, "```")));
    const shown = samples.filter((entry) => entry.text !== null);
    expect(shown.length).toBeGreaterThan(10);
    const wrong = shown.filter((entry) => !plain(final!).startsWith(plain(entry.text!)));
    expect(wrong.map((entry) => entry.text)).toEqual([]);
    const lost = shown.filter((entry) => entry.rowBelowView > 1 || !entry.following || entry.backToBottom);
    expect(lost.slice(0, 3)).toEqual([]);
    await page.close();
  }, 60_000);
});

describe("how the transcript looks", () => {
  it.each(["dark", "light"] as const)("a whole turn in the collapsed verbosity (%s)", async (theme) => {
    const { page, sessionId } = await openTranscript({ theme, verbosity: "collapsed" });
    await page.evaluate(({ sessionId }) => window.__harness.conversation.runScript(sessionId, "turn-basic", { prompt: { text: "修正登录页的手机号校验" }, pace: false }), { sessionId });
    const engine = engineUrl();
    const answer = async (path: string, body: unknown) => {
      await expect.poll(async () => (await fetch(`${engine}${path}`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) })).status).toBe(200);
    };
    await answer("/agent/permissions/perm_1", { decision: "allow" });
    await answer("/agent/questions/q_1", { answer: [["手机验证码"]] });
    await expect.poll(async () => ((await bed.fakes.control("engine", "script-state", { sessionId })) as { running: boolean }).running).toBe(false);
    await page.locator('[data-row-id="t_msg_asst_2_p_reply"] .katex').first().waitFor();
    await expect.poll(() => page.locator("[data-busy-row]").count()).toBe(0);
    expect(await page.locator("[data-reply-footer]").count()).toBe(1);
    // The reply's diagram is drawn last; then the turn is shown from its start.
    await page.locator('[data-row-id="t_msg_asst_2_p_reply"] .tovu-diagram svg').waitFor();
    await page.evaluate(() => document.querySelector("[data-message-scroller]")!.scrollTo(0, 0));
    // The answered question reads as answered, with the choice the engine's result reports.
    const askCard = page.locator('[data-row-id="c_call_ask_1"]');
    await askCard.waitFor();
    expect(await askCard.textContent()).toMatch(/已回答\s*手机验证码/);
    await saveScreenshot(page, `transcript-turn-basic-${theme}`);
    await page.close();
  });

  it("a group row in each of the four styles", async () => {
    const { page, sessionId } = await openTranscript({ verbosity: "collapsed", theme: "light" });
    const cycle = ["read", "bash", "read", "edit", "grep", "bash"];
    const titles: Record<string, string> = { read: "读取文件", bash: "运行命令", edit: "修改文件", grep: "搜索代码" };
    const ids = Array.from({ length: 24 }, (_, index) => `t${index + 1}`);
    await emit(sessionId, [
      { type: "message.end", data: message("u1", "user", "按预览的样子展示工具调用", 1) },
      {
        type: "message.start",
        data: { id: "a1", role: "assistant", createdAt: 2, parts: [{ id: "k1", kind: "thinking", text: "思考：分析上下文" }, ...ids.map((id) => ({ id: `pt_${id}`, kind: "tool", toolCallId: id }))] },
      },
      ...ids.flatMap((id, index) => {
        const tool = cycle[index % cycle.length]!;
        const start = { type: "tool.start", data: { toolCallId: id, tool, title: `${titles[tool]} ${index + 1}`, messageId: "a1" } };
        return index === 23 ? [start] : [start, { type: "tool.end", data: { toolCallId: id, status: "success", result: "ok" } }];
      }),
    ]);
    const group = page.locator('[data-group="g_k_a1_k1"]');
    await group.waitFor();
    for (const style of ["count", "icons", "grouped", "recent"] as const) {
      await page.evaluate((value) => window.__harness.transcript.setSetting("display.toolGroupStyle", value), style);
      await expect.poll(() => group.getAttribute("data-group-style")).toBe(style);
      const summary = await group.locator("> button").textContent();
      if (style === "count") expect(summary).toContain("工具调用 24 次");
      if (style === "recent") expect(summary).toContain("修改文件 22 · 搜索代码 23");
      if (style === "icons") expect(await group.locator("[data-group-icons] svg").count()).toBe(25);
      expect(summary).toContain("读取 8 个文件 · 运行 8 条命令 · 搜索 4 处 · 编辑 4 个文件");
      await saveScreenshot(page, `transcript-group-${style}`);
    }
    await page.close();
  });
});
