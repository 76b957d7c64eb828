// An event-stream connection over fetch, parsed by our own frame reader. Unlike the platform's
// EventSource it can send request headers (so a credential never has to travel in the URL),
// it works in Node for tests, and its frames obey the reader's hard limits.
import { SseFrameReader, type SseFrame } from "./frameReader";

export const STREAM_CONNECTING = 0;
export const STREAM_OPEN = 1;
export const STREAM_CLOSED = 2;

export interface StreamSource {
  readonly readyState: number;
  close(): void;
}

export interface StreamHandlers {
  onOpen(): void;
  onFrame(frame: SseFrame): void;
  onError(error: unknown): void;
}

export interface StreamInit {
  headers?: Record<string, string>;
}

export type CreateStreamSource = (url: string, handlers: StreamHandlers, init?: StreamInit) => StreamSource;

export const openFetchEventStream: CreateStreamSource = (url, handlers, init = {}) => {
  const controller = new AbortController();
  let state = STREAM_CONNECTING;
  const source: StreamSource = {
    get readyState() {
      return state;
    },
    close() {
      if (state === STREAM_CLOSED) return;
      state = STREAM_CLOSED;
      controller.abort();
    },
  };
  const fail = (error: unknown) => {
    if (state === STREAM_CLOSED) return;
    state = STREAM_CLOSED;
    controller.abort();
    handlers.onError(error);
  };

  void (async () => {
    try {
      const response = await fetch(url, {
        headers: { Accept: "text/event-stream", ...(init.headers ?? {}) },
        cache: "no-store",
        credentials: "omit",
        signal: controller.signal,
      });
      const type = response.headers.get("content-type") ?? "";
      if (!response.ok || !type.includes("text/event-stream") || !response.body) {
        void response.body?.cancel().catch(() => {});
        throw new Error(`event stream answered ${response.status}`);
      }
      if (state === STREAM_CLOSED) return;
      state = STREAM_OPEN;
      handlers.onOpen();
      const reader = new SseFrameReader(undefined, { emitEmptyPing: true });
      const body = response.body.getReader();
      for (;;) {
        const { value, done } = await body.read();
        if (state === STREAM_CLOSED) return;
        if (done) {
          for (const frame of reader.finish()) handlers.onFrame(frame);
          throw new Error("event stream ended");
        }
        for (const frame of reader.feed(value)) {
          if (state === STREAM_CLOSED) return;
          handlers.onFrame(frame);
        }
      }
    } catch (error) {
      fail(error);
    }
  })();
  return source;
};
