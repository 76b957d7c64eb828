import { describe, expect, it } from "vitest";
import {
  decodeSessionList,
  isPromptAccepted,
  ownerKeyOfToken,
  parseErrorEnvelope,
  resolveStoredImageUrls,
} from "../../../src/foundation/engine";

const jwt = (payload: Record<string, unknown>) =>
  `h.${Buffer.from(JSON.stringify(payload)).toString("base64url")}.s`;

describe("error envelopes", () => {
  it.each([
    ["nested form", '{"error":{"code":"quota","message":"用完了","retryable":true,"tovu":{"prefillText":"p"}}}', { code: "quota", message: "用完了", retryable: true, tovu: { prefillText: "p" } }],
    ["nested form with blanks", '{"error":{"code":"","message":""}}', { code: "http_500", message: "HTTP 500" }],
    ["flat form", '{"error":"busy","message":"wait"}', { code: "busy", message: "wait" }],
    ["flat form without message", '{"error":"busy"}', { code: "busy", message: "HTTP 500" }],
    ["other object", '{"message":"odd"}', { code: "http_500", message: "odd" }],
    ["non-object JSON", "[1]", { code: "http_500", message: "HTTP 500" }],
    ["empty body", "", { code: "http_500", message: "HTTP 500" }],
  ])("reads the %s", (_name, body, expected) => {
    expect(parseErrorEnvelope(500, body)).toEqual(expected);
  });
});

describe("stored image URLs", () => {
  const id = "0123456789abcdef".repeat(4);
  const image = (assetId: string) => ({ path: "/a.png", assetId, url: `/agent/asset/${assetId}?s=1` });
  it("resolves a valid reference, leaves a 63-digit id and anything nested deeper than 16 levels", () => {
    let deep: Record<string, unknown> = image(id);
    for (let i = 0; i < 17; i += 1) deep = { next: deep };
    const result = resolveStoredImageUrls({ ok: image(id), short: image(id.slice(1)), deep }) as Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
    expect(result.ok.url).toBe(`http://127.0.0.1:5231/agent/asset/${id}?s=1`);
    expect(result.short.url).toBe(`/agent/asset/${id.slice(1)}?s=1`);
    let inner = result.deep;
    while (inner.next) inner = inner.next;
    expect(inner.url).toBe(`/agent/asset/${id}?s=1`);
  });
});

it.each([
  [{ sub: "0123" }, null],
  [{ sub: 123, iss: "i" }, '["i","123",""]'],
  [{ sub: "1234567890123456789", device_id: "d" }, '["","1234567890123456789","d"]'],
  [{ sub: "12345678901234567890" }, null],
  [{ sub: "abc" }, null],
])("the owner key of %j is %j", (payload, expected) => {
  expect(ownerKeyOfToken(jwt(payload))).toBe(expected);
});

describe("session list shape", () => {
  const classic = { id: "a", title: "t", directory: "/d", time: { created: 1, updated: 2 } };
  const modern = { id: "b", title: "t", workspace: "/w", createdAt: 3 };
  it.each([
    ["a bare array", [classic, modern], { sessions: [classic, modern] }],
    ["an envelope with a cursor", { sessions: [modern], nextCursor: "c", extra: 1 }, { sessions: [modern], nextCursor: "c", extra: 1 }],
  ])("accepts %s", (_name, answer, expected) => {
    expect(decodeSessionList(answer)).toEqual(expected);
  });
  it.each([
    ["a numeric cursor", { sessions: [], nextCursor: 1 }],
    ["an empty id", [{ ...classic, id: "" }]],
    ["a missing time", [{ id: "a", title: "t", directory: "/d" }]],
    ["a text archived time", [{ ...classic, time: { created: 1, updated: 2, archived: "x" } }]],
    ["no sessions", { items: [] }],
  ])("refuses %s", (_name, answer) => {
    expect(() => decodeSessionList(answer)).toThrow("session_list_shape");
  });
});

it.each([
  [{ status: "acceptance_unknown", execution: "confirmed" }, false],
  [{ execution: "confirmed" }, true],
  [{ status: "queued", queued: true, position: 0 }, true],
  [{ status: "queued", queued: true, position: -1 }, false],
  [{}, true],
  [{ status: "running" }, false],
])("prompt answer %j accepted: %j", (answer, expected) => {
  expect(isPromptAccepted(answer)).toBe(expected);
});
