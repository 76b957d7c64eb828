// @vitest-environment jsdom
// The composer's stored draft (reading filter, size and quota shrink), its input history and the
// toolbar's fitting.
import { afterEach, describe, expect, it } from "vitest";
import {
  appendInputHistory,
  browseInputHistory,
  fitComposerToolbar,
  IDLE_HISTORY_CURSOR,
  MAX_DRAFT_CHARS,
  parseComposerDraft,
  parseInputHistory,
  writeComposerDraft,
  type DraftWriter,
  type InputHistoryCursor,
} from "../../../src/conversation/composer/prompt";
import { appendedText } from "../../../src/conversation/composer/prompt/HomeComposer";

const STAGING = `staging:${"a".repeat(24)}`;
const ASSET = "b".repeat(64);
const data = (length: number) => `data:image/png;base64,${"A".repeat(length)}`;

afterEach(() => localStorage.clear());

describe("reading a draft", () => {
  it.each([
    ["a Windows source path is dropped, the attachment kept", { mime: "image/png", url: data(4), name: "a.png", size: 3, sourcePath: "C:\\Users\\u\\a.png" }, { mime: "image/png", url: data(4), name: "a.png", size: 3 }],
    ["a POSIX source path is kept", { mime: "image/png", url: data(4), sourcePath: "/home/u/a.png" }, { mime: "image/png", url: data(4), sourcePath: "/home/u/a.png" }],
    ["a path with a NUL is dropped", { mime: "image/png", url: data(4), sourcePath: "/a\0b" }, { mime: "image/png", url: data(4) }],
    ["a staging entry keeps an empty url, its reference and its asset id", { mime: "image/png", url: "https://engine/x.png", stagingRef: STAGING, assetId: ASSET }, { mime: "image/png", url: "", stagingRef: STAGING, assetId: ASSET }],
    ["a malformed asset id goes, the staging entry stays", { mime: "text/plain", url: "", stagingRef: STAGING, assetId: "xyz" }, { mime: "text/plain", url: "", stagingRef: STAGING }],
    ["a non-data url is dropped", { mime: "image/png", url: "https://example.com/a.png" }, null],
    ["a malformed staging reference with a plain url is dropped", { mime: "text/plain", url: "", stagingRef: "staging:ABC" }, null],
    ["an entry without a mime is dropped", { url: data(4) }, null],
    ["a size that is no number is not copied", { mime: "image/png", url: data(4), size: "12" }, { mime: "image/png", url: data(4) }],
  ])("%s", (_, entry, kept) => {
    expect(parseComposerDraft({ v: 1, text: "t", attachments: [entry] })?.attachments).toEqual(kept ? [kept] : []);
  });

  it("cuts to six entries, reads a missing text as empty, and refuses what is no JSON object", () => {
    const seven = Array.from({ length: 7 }, (_, i) => ({ mime: "image/png", url: data(i + 1) }));
    expect(parseComposerDraft({ attachments: seven })).toEqual({ text: "", attachments: seven.slice(0, 6) });
    for (const value of [null, "text", 3, [{ text: "x" }]]) expect(parseComposerDraft(value)).toBeNull();
  });
});

describe("writing a draft", () => {
  it("removes the key for an empty draft", () => {
    localStorage.setItem("k", "old");
    writeComposerDraft("k", { text: "", attachments: [] });
    expect(localStorage.getItem("k")).toBeNull();
  });

  it("drops the largest images first while the storage refuses, and always keeps the text", () => {
    const images = [
      { mime: "image/png", name: "small", size: 1, url: data(1_000) },
      { mime: "image/png", name: "large", size: 3, url: data(3_000) },
      { mime: "image/png", name: "middle", size: 2, url: data(2_000) },
    ];
    const stored = new Map<string, string>();
    // A storage with room for about 2,500 characters, as a full quota would behave.
    const quota: DraftWriter = (key, json) => json.length < 2_500 && (stored.set(key, json), true);
    expect(writeComposerDraft("k", { text: "说明文字", attachments: images }, 7, quota).map((a) => a.name)).toEqual(["small"]);
    expect(JSON.parse(stored.get("k")!)).toMatchObject({ v: 1, text: "说明文字", updatedAt: 7, attachments: [{ name: "small" }] });

    // With no room for any picture the text alone is stored.
    const tiny: DraftWriter = (key, json) => json.length < 200 && (stored.set(key, json), true);
    expect(writeComposerDraft("t", { text: "只有文字", attachments: images }, 7, tiny)).toEqual([]);
    expect(JSON.parse(stored.get("t")!).text).toBe("只有文字");
  });

  it("shrinks a value over the size limit without asking the storage", () => {
    const writes: number[] = [];
    const counting: DraftWriter = (_, json) => (writes.push(json.length), true);
    const kept = writeComposerDraft("k", { text: "x", attachments: [{ mime: "image/png", name: "huge", size: 1, url: data(MAX_DRAFT_CHARS) }, { mime: "image/png", name: "ok", size: 1, url: data(10) }] }, 1, counting);
    expect(kept.map((a) => a.name)).toEqual(["ok"]);
    expect(writes).toHaveLength(1);
  });

  it("reports a refused write of the real storage through its error callback", () => {
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (value.length > 300) throw new DOMException("full", "QuotaExceededError");
      return original.call(this, key, value);
    };
    try {
      writeComposerDraft("k", { text: "文字", attachments: [{ mime: "image/png", name: "big", size: 1, url: data(400) }] });
      expect(JSON.parse(localStorage.getItem("k")!)).toMatchObject({ text: "文字", attachments: [] });
    } finally {
      Storage.prototype.setItem = original;
    }
  });
});

describe("input history", () => {
  it("keeps non-blank strings, the newest hundred, and appends neither blanks nor repeats", () => {
    expect(parseInputHistory(["a", " ", 3, "b"])).toEqual(["a", "b"]);
    expect(parseInputHistory({})).toEqual([]);
    const long = Array.from({ length: 120 }, (_, i) => `p${i}`);
    expect(parseInputHistory(long)).toEqual(long.slice(20));
    expect(appendInputHistory(["a"], "  a  ")).toEqual(["a"]);
    expect(appendInputHistory(["a"], "   ")).toEqual(["a"]);
    expect(appendInputHistory(long.slice(20), "new")).toEqual([...long.slice(21), "new"]);
  });

  it("browses from an empty field only, stops at the oldest, and gives the saved text back", () => {
    const history = ["old", "mid", "new"];
    expect(browseInputHistory(history, IDLE_HISTORY_CURSOR, "up", " ")).toBeNull();
    expect(browseInputHistory([], IDLE_HISTORY_CURSOR, "up", "")).toBeNull();
    expect(browseInputHistory(history, IDLE_HISTORY_CURSOR, "down", "")).toBeNull();
    let cursor: InputHistoryCursor = IDLE_HISTORY_CURSOR;
    const shown: string[] = [];
    for (const key of ["up", "up", "up", "up", "down", "down", "down"] as const) {
      const step = browseInputHistory(history, cursor, key, shown[shown.length - 1] ?? "")!;
      cursor = step.cursor;
      shown.push(step.text);
    }
    expect(shown).toEqual(["new", "mid", "old", "old", "mid", "new", ""]);
    expect(cursor).toEqual(IDLE_HISTORY_CURSOR);
  });

  it("appends to a field after a blank line, or after one newline when it ends with one", () => {
    expect([appendedText("", "b"), appendedText("a", "b"), appendedText("a\n", "b")]).toEqual(["b", "a\n\nb", "a\n\nb"]);
  });
});

describe("toolbar fit", () => {
  // The chip's widths at its four levels: two segments (normal), last segment, without icon twice.
  const chip = [150, 90, 70, 70];
  const base = { optional: 200, actions: 72, polish: 0, chipWidths: chip };
  // right side c = 200 + 72 + 8 = 280; available a = row − 12.
  it.each([
    ["everything fits at normal spacing", { row: 12 + 280 + 32 + 8 + 150 }, { collapsed: false, tight: false, chip: { level: 0 } }],
    ["one pixel less takes the tight last segment", { row: 12 + 280 + 32 + 8 + 150 - 1 }, { collapsed: false, tight: true, chip: { level: 1, tight: true } }],
    ["the last segment tight", { row: 12 + 280 + 28 + 4 + 90 }, { collapsed: false, tight: true, chip: { level: 1, tight: true } }],
    ["without the icon", { row: 12 + 280 + 28 + 4 + 70 }, { collapsed: false, tight: true, chip: { level: 2, tight: true } }],
    ["the last level, without icon, when it is the narrowest", { row: 12 + 280 + 28 + 4 + 60, chipWidths: [150, 90, 70, 60] }, { collapsed: false, tight: true, chip: { level: 3, tight: true } }],
    ["no level fits: the chip hides", { row: 12 + 280 + 28 + 4 + 69 }, { collapsed: false, tight: true, chip: { level: 3, tight: true, hideWorkspace: true } }],
    ["the compact plus no longer fits: collapse", { row: 12 + 280 + 28 - 1 }, { collapsed: true, tight: true, chip: { level: 3, tight: true, hideWorkspace: true } }],
    ["the polish slot counts with its gap", { row: 12 + 280 + 32 + 8 + 24 + 8 + 150, polish: 24 }, { collapsed: false, tight: false, chip: { level: 0 } }],
    ["the polish slot folds with the group", { row: 12 + 280 + 28 + 24 + 4 - 1, polish: 24 }, { collapsed: true, tight: true, chip: { level: 3, tight: true, hideWorkspace: true } }],
    ["an empty optional group adds no gap", { row: 12 + 72 + 32 + 8 + 150, optional: 0 }, { collapsed: false, tight: false, chip: { level: 0 } }],
  ])("%s", (_, change, fit) => {
    expect(fitComposerToolbar({ ...base, ...change })).toEqual(fit);
  });

  it("shows the chip at its first level until it has measured itself", () => {
    expect(fitComposerToolbar({ ...base, row: 1000, chipWidths: [] }).chip).toEqual({ level: 0 });
  });
});
