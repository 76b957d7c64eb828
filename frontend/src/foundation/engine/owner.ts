// The account owner of the current cloud access token: [issuer, subject, device id] as JSON
// text, or null. Consumers use it to keep one account's data apart from another's.
import { batch, createSignal } from "solid-js";
import { decodeJwtPayload } from "../cloud/jwtPayload";
import { currentAccessToken, onAccessTokenChange } from "./accessToken";

const SUBJECT = /^[1-9]\d{0,18}$/;

export function ownerKeyOfToken(token: string | null): string | null {
  const payload = decodeJwtPayload(token);
  if (!payload) return null;
  const sub = typeof payload.sub === "number" ? String(payload.sub) : payload.sub;
  if (typeof sub !== "string" || !SUBJECT.test(sub)) return null;
  const issuer = typeof payload.iss === "string" ? payload.iss : "";
  const deviceClaim = payload.device_id ?? payload.did;
  const device = typeof deviceClaim === "string" ? deviceClaim : "";
  return JSON.stringify([issuer, sub, device]);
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
