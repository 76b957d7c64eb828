import { describe, expect, it } from "vitest";
import { SseFrameReader, SseFramingError, type SseFrame } from "../../../src/foundation/sse";

const encoder = new TextEncoder();

// A stream that exercises every line ending, a BOM, multi-byte text (2, 3 and 4 bytes), comments,
// ids, retry values, named events and a multi-line data field.
const STREAM =
  "\uFEFF: hello\r\n" +
  "event: ping\r\ndata: {\"seq\":1}\r\n\r\n" +
  "id: 2\rdata: 第一行 ü\rdata: second 😀 line\r\r" +
  "retry: 1500\ndata:no-space\n\n" +
  "event: message\r\nid: 3\r\ndata: {\"type\":\"message.delta\",\"text\":\"ŝ😀中\"}\r\n\r\n" +
  "data\n\n" +
  "id: 4\0x\ndata: keeps id 3\n\n";

function readWhole(): SseFrame[] {
  const reader = new SseFrameReader();
  return [...reader.feed(encoder.encode(STREAM)), ...reader.finish()];
}

function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

describe("SseFrameReader", () => {
  it("parses fields, ids, retry values and line endings", () => {
    expect(readWhole()).toEqual([
      { event: "ping", data: '{"seq":1}' },
      { event: "message", id: "2", data: "第一行 ü\nsecond 😀 line" },
      { event: "message", id: "2", data: "no-space", retryMs: 1500 },
      { event: "message", id: "3", data: '{"type":"message.delta","text":"ŝ😀中"}' },
      { event: "message", id: "3", data: "" },
      { event: "message", id: "3", data: "keeps id 3" },
    ]);
  });

  it("yields identical frames however the bytes are cut", () => {
    const bytes = encoder.encode(STREAM);
    const expected = readWhole();
    for (let seed = 1; seed <= 200; seed += 1) {
      const random = seededRandom(seed);
      const reader = new SseFrameReader();
      const frames: SseFrame[] = [];
      let at = 0;
      while (at < bytes.length) {
        const size = 1 + Math.floor(random() * (seed % 3 === 0 ? 3 : 24));
        frames.push(...reader.feed(bytes.subarray(at, at + size)));
        at += size;
      }
      frames.push(...reader.finish());
      expect(frames, `seed ${seed}`).toEqual(expected);
    }
  });

  it("holds a CR that ends a chunk until the next chunk decides the line ending", () => {
    const reader = new SseFrameReader();
    expect(reader.feed("data: a\r")).toEqual([]);
    expect(reader.feed("\n\r")).toEqual([]);
    expect(reader.feed("\ndata: b\n\n")).toEqual([
      { event: "message", data: "a" },
      { event: "message", data: "b" },
    ]);
  });

  it("accepts a frame of exactly the limit and refuses one byte more, finished or not", { timeout: 30_000 }, () => {
    // The default limit itself: 64 MiB + 1 byte is refused.
    const over = `data: ${"x".repeat(64 * 1024 * 1024 - "data: ".length)}\n\n`;
    expect(() => new SseFrameReader().feed(over)).toThrow(SseFramingError);
    const reader = new SseFrameReader(64);
    const body = "x".repeat(64 - "data: ".length - 1);
    expect(reader.feed(`data: ${body}\n\n`)).toHaveLength(1);
    expect(() => reader.feed(`data: ${body}x\n\n`)).toThrow(SseFramingError);
    const unfinished = new SseFrameReader(16);
    expect(() => unfinished.feed("data: 01234567890")).toThrow("frame_too_large");
    expect(() => new SseFrameReader(16).feed("data: 0123\ndata: 45\n")).toThrow("frame_too_large");
  });

  it("counts a multi-byte character by its UTF-8 size", () => {
    expect(new SseFrameReader(10).feed("data: ü\n\n")).toHaveLength(1); // 9 bytes
    expect(() => new SseFrameReader(10).feed("data: 😀\n\n")).toThrow("frame_too_large"); // 11 bytes
  });

  it("refuses invalid UTF-8 unless told to replace it", () => {
    const bad = new Uint8Array([0x64, 0x61, 0x74, 0x61, 0x3a, 0xff, 0x0a, 0x0a]);
    try {
      new SseFrameReader().feed(bad);
      expect.unreachable();
    } catch (error) {
      expect(error).toBeInstanceOf(SseFramingError);
      expect((error as SseFramingError).code).toBe("invalid_utf8");
    }
    expect(new SseFrameReader(100, { fatalUtf8: false }).feed(bad)).toEqual([{ event: "message", data: "\uFFFD" }]);
  });

  it("honours its options and flushes a partial frame only when asked", () => {
    const reader = new SseFrameReader(1024, { emitEmptyPing: true, persistId: false });
    expect(reader.feed("event: ping\n\nid: 7\ndata: a\n\ndata: b\n\n")).toEqual([
      { event: "ping", data: "" },
      { event: "message", id: "7", data: "a" },
      { event: "message", data: "b" },
    ]);
    reader.feed("data: tail");
    expect(reader.finish({ dispatchPartial: true })).toEqual([{ event: "message", data: "tail" }]);
    const plain = new SseFrameReader();
    plain.feed("data: tail");
    expect(plain.finish()).toEqual([]);
  });

  it.each([0, -1, 1.5, Number.MAX_SAFE_INTEGER + 1, Number.NaN])("rejects the frame limit %s", (limit) => {
    expect(() => new SseFrameReader(limit)).toThrow("Invalid SSE frame limit");
  });
});
