// The account owner of the current cloud access token: [issuer, subject, device id] as JSON
// text, or null. Consumers use it to keep one account's data apart from another's.
import { batch, createSignal } from "solid-js";
import { currentAccessToken, onAccessTokenChange } from "./accessToken";

const SUBJECT = /^[1-9]\d{0,18}$/;

function decodeSegment(segment: string): unknown {
  const base64 = segment.replace(/-/g, "+").replace(/_/g, "/");
  const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return JSON.parse(new TextDecoder().decode(bytes));
}

export function ownerKeyOfToken(token: string | null): string | null {
  if (!token) return null;
  try {
    const payload = decodeSegment(token.split(".")[1] ?? "") as Record<string, unknown>;
    if (!payload || typeof payload !== "object") return null;
    const sub = typeof payload.sub === "number" ? String(payload.sub) : payload.sub;
    if (typeof sub !== "string" || !SUBJECT.test(sub)) return null;
    const issuer = typeof payload.iss === "string" ? payload.iss : "";
    const deviceClaim = payload.device_id ?? payload.did;
    const device = typeof deviceClaim === "string" ? deviceClaim : "";
    return JSON.stringify([issuer, sub, device]);
  } catch {
    return null;
  }
}

const [ownerKey, setOwnerKey] = createSignal<string | null>(ownerKeyOfToken(currentAccessToken()));
let generation = 0;
const ownerListeners = new Set<() => void>();

export const ownerSubjectKey = ownerKey;

export function friendOwnerId(): string | null {
  const key = ownerKey();
  if (!key) return null;
  try {
    const subject = (JSON.parse(key) as unknown[])[1];
    return typeof subject === "string" ? subject : null;
  } catch {
    return null;
  }
}

export function ownerGeneration(): number {
  return generation;
}

export function onOwnerChange(listener: () => void): () => void {
  ownerListeners.add(listener);
  return () => ownerListeners.delete(listener);
}

onAccessTokenChange(() => {
  const token = currentAccessToken();
  const next = ownerKeyOfToken(token);
  if (next === ownerKey() && token !== null) return;
  batch(() => {
    generation += 1;
    setOwnerKey(next);
    for (const listener of [...ownerListeners]) {
      try {
        listener();
      } catch (error) {
        console.error("[agent] owner-change listener failed", error);
      }
    }
  });
});
