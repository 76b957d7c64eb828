// Streaming reader for the server-sent events wire format, under hard limits: a frame may not
// grow beyond its byte limit even while its last line is still unfinished, so a peer that never
// sends a line break cannot make the page buffer without bound.
import { utf8ByteLength } from "./utf8";

export const DEFAULT_MAX_FRAME_BYTES = 64 * 1024 * 1024;

export class SseFramingError extends Error {
  readonly code: string;
  constructor(code: string) {
    super(code);
    this.name = "SseFramingError";
    this.code = code;
  }
}

export interface SseFrame {
  event: string;
  data: string;
  id?: string;
  retryMs?: number;
}

export interface SseFrameReaderOptions {
  fatalUtf8?: boolean;
  emitEmptyPing?: boolean;
  persistId?: boolean;
}

const DIGITS = /^\d+$/;

export class SseFrameReader {
  private readonly maxFrameBytes: number;
  private readonly fatalUtf8: boolean;
  private readonly emitEmptyPing: boolean;
  private readonly persistId: boolean;

  private decoder!: TextDecoder;
  private firstChunk = true;
  private pendingLine = "";
  private pendingLineBytes = 0;
  private pendingCr = false; // the previous chunk ended in CR: its line waits for a possible LF
  private frameBytes = 0;
  private eventName = "";
  private dataLines: string[] = [];
  private id: string | undefined;
  private retryMs: number | undefined;

  constructor(maxFrameBytes: number = DEFAULT_MAX_FRAME_BYTES, options: SseFrameReaderOptions = {}) {
    if (!Number.isSafeInteger(maxFrameBytes) || maxFrameBytes <= 0) throw new Error("Invalid SSE frame limit");
    this.maxFrameBytes = maxFrameBytes;
    this.fatalUtf8 = options.fatalUtf8 ?? true;
    this.emitEmptyPing = options.emitEmptyPing ?? false;
    this.persistId = options.persistId ?? true;
    this.reset();
  }

  /** Clears everything, the last event id and retry value included. */
  reset(): void {
    this.decoder = new TextDecoder("utf-8", { fatal: this.fatalUtf8, ignoreBOM: true });
    this.firstChunk = true;
    this.pendingLine = "";
    this.pendingLineBytes = 0;
    this.pendingCr = false;
    this.frameBytes = 0;
    this.eventName = "";
    this.dataLines = [];
    this.id = undefined;
    this.retryMs = undefined;
  }

  /** Feeds one chunk and returns the frames it completed. */
  feed(chunk: string | Uint8Array, final = false): SseFrame[] {
    let text: string;
    if (typeof chunk === "string") {
      text = chunk;
    } else {
      try {
        text = this.decoder.decode(chunk, { stream: !final });
      } catch {
        this.reset();
        throw new SseFramingError("invalid_utf8");
      }
    }
    if (typeof chunk === "string" && final) {
      try {
        text += this.decoder.decode();
      } catch {
        this.reset();
        throw new SseFramingError("invalid_utf8");
      }
    }
    if (this.firstChunk && text.length > 0) {
      this.firstChunk = false;
      if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
    }
    const frames: SseFrame[] = [];
    try {
      this.scan(text, final, frames);
    } catch (error) {
      this.reset();
      throw error;
    }
    return frames;
  }

  /** Flushes the stream; with dispatchPartial an unterminated frame is completed too. */
  finish(options: { dispatchPartial?: boolean } = {}): SseFrame[] {
    const frames = this.feed("", true);
    if (options.dispatchPartial) {
      if (this.pendingLine !== "") {
        const line = this.pendingLine;
        const bytes = this.pendingLineBytes;
        this.pendingLine = "";
        this.pendingLineBytes = 0;
        this.takeLine(line, bytes, 0, frames);
      }
      this.dispatch(frames);
    }
    return frames;
  }

  private scan(text: string, final: boolean, frames: SseFrame[]): void {
    let pos = 0;
    if (this.pendingCr) {
      if (text.length === 0 && !final) return;
      this.pendingCr = false;
      let terminator = 1;
      if (text.charCodeAt(0) === 10) {
        terminator = 2;
        pos = 1;
      }
      this.completePendingLine(terminator, frames);
    }
    const length = text.length;
    // Next LF and CR positions, found with the native search and advanced only when passed.
    let nextLf = text.indexOf("\n", pos);
    let nextCr = text.indexOf("\r", pos);
    while (pos < length) {
      if (nextLf !== -1 && nextLf < pos) nextLf = text.indexOf("\n", pos);
      if (nextCr !== -1 && nextCr < pos) nextCr = text.indexOf("\r", pos);
      const end = nextLf === -1 ? (nextCr === -1 ? length : nextCr) : nextCr === -1 ? nextLf : Math.min(nextLf, nextCr);
      const code = end < length ? text.charCodeAt(end) : 0;
      if (end === length) {
        this.appendPending(text.slice(pos));
        break;
      }
      const piece = text.slice(pos, end);
      if (code === 13 && end + 1 === length && !final) {
        this.appendPending(piece);
        this.pendingCr = true;
        return;
      }
      let terminator = 1;
      let next = end + 1;
      if (code === 13 && next < length && text.charCodeAt(next) === 10) {
        terminator = 2;
        next += 1;
      }
      if (this.pendingLine === "") {
        this.takeLine(piece, utf8ByteLength(piece), terminator, frames);
      } else {
        this.appendPending(piece);
        this.completePendingLine(terminator, frames);
      }
      pos = next;
    }
  }

  private appendPending(piece: string): void {
    if (piece === "") return;
    this.pendingLine += piece;
    this.pendingLineBytes += utf8ByteLength(piece);
    if (this.frameBytes + this.pendingLineBytes > this.maxFrameBytes) throw new SseFramingError("frame_too_large");
  }

  private completePendingLine(terminator: number, frames: SseFrame[]): void {
    const line = this.pendingLine;
    const bytes = this.pendingLineBytes;
    this.pendingLine = "";
    this.pendingLineBytes = 0;
    this.takeLine(line, bytes, terminator, frames);
  }

  private takeLine(line: string, bytes: number, terminator: number, frames: SseFrame[]): void {
    if (line === "") {
      this.dispatch(frames);
      return;
    }
    this.frameBytes += bytes + terminator;
    if (this.frameBytes > this.maxFrameBytes) throw new SseFramingError("frame_too_large");
    if (line.charCodeAt(0) === 58) return; // ":" comment
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? "" : line.slice(colon + 1);
    if (value.charCodeAt(0) === 32) value = value.slice(1);
    switch (field) {
      case "data":
        this.dataLines.push(value);
        break;
      case "event":
        this.eventName = value;
        break;
      case "id":
        if (!value.includes("\0")) this.id = value;
        break;
      case "retry":
        if (DIGITS.test(value)) {
          const retry = Number(value);
          if (Number.isSafeInteger(retry)) this.retryMs = retry;
        }
        break;
      default:
        break;
    }
  }

  private dispatch(frames: SseFrame[]): void {
    const event = this.eventName || "message";
    if (this.dataLines.length > 0 || (this.emitEmptyPing && this.eventName === "ping")) {
      const frame: SseFrame = { event, data: this.dataLines.join("\n") };
      if (this.id !== undefined) frame.id = this.id;
      if (this.retryMs !== undefined) frame.retryMs = this.retryMs;
      frames.push(frame);
    }
    this.eventName = "";
    this.dataLines = [];
    this.frameBytes = 0;
    this.retryMs = undefined;
    if (!this.persistId) this.id = undefined;
  }
}
