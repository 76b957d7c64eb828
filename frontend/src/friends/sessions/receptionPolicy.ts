// The AI reception instructions of the user's devices (the "me" view): the text is filled by the
// first successful load after mount or account switch only, so a change-feed reload never
// overwrites what the user is typing; saves carry the revision they were based on.
import { batch, createSignal } from "solid-js";
import { friendReception } from "../bridge";
import { isPlainRecord, utf8ByteLength } from "../protocol";

export const MAX_POLICY_BYTES = 6_000;
export type PolicyStatus = "saved" | "failed" | "tooLong" | null;

export interface ReceptionPolicyDeps {
  epoch(): number;
  alive(at: number): boolean;
}

export function createReceptionPolicy(deps: ReceptionPolicyDeps) {
  const [text, setText] = createSignal("");
  const [revision, setRevision] = createSignal(0);
  const [loaded, setLoaded] = createSignal(false);
  const [busy, setBusy] = createSignal(false);
  const [status, setStatus] = createSignal<PolicyStatus>(null);

  const revisionOf = (answer: unknown, fallback: number) =>
    isPlainRecord(answer) && typeof answer.revision === "number" && Number.isFinite(answer.revision) ? answer.revision : fallback;

  /** Reads the instructions; fills the text only when nothing was loaded yet (or `force`). */
  async function load(force = false): Promise<void> {
    if (loaded() && !force) return;
    const at = deps.epoch();
    try {
      const answer = await friendReception("policy");
      if (!deps.alive(at) || (loaded() && !force) || !isPlainRecord(answer)) return;
      batch(() => {
        setText(typeof answer.prompt === "string" ? answer.prompt : "");
        setRevision(revisionOf(answer, 0));
        setLoaded(true);
      });
    } catch {
      // The section keeps what it shows; the next load tries again.
    }
  }

  async function save(): Promise<void> {
    const prompt = text();
    if (busy() || prompt.trim() === "") return;
    if (utf8ByteLength(prompt) > MAX_POLICY_BYTES) {
      setStatus("tooLong");
      return;
    }
    const at = deps.epoch();
    setBusy(true);
    try {
      const answer = await friendReception("policy", { revision: revision(), prompt });
      if (!deps.alive(at)) return;
      batch(() => {
        setRevision(revisionOf(answer, revision()));
        setStatus("saved");
      });
    } catch {
      if (deps.alive(at)) setStatus("failed");
    } finally {
      if (deps.alive(at)) setBusy(false);
    }
  }

  async function reset(): Promise<void> {
    if (busy()) return;
    const at = deps.epoch();
    setBusy(true);
    try {
      const answer = await friendReception("policy/reset", { revision: revision() });
      if (!deps.alive(at)) return;
      setRevision(revisionOf(answer, revision()));
      await load(true);
      if (deps.alive(at)) setStatus("saved");
    } catch {
      if (deps.alive(at)) setStatus("failed");
    } finally {
      if (deps.alive(at)) setBusy(false);
    }
  }

  return {
    text,
    revision,
    busy,
    status,
    load,
    save,
    reset,
    edit(next: string): void {
      setText(next);
      setStatus(null);
    },
    /** An account switch: nothing of the previous account's text stays; loads again when signed in. */
    restart(signedIn = true): void {
      batch(() => {
        setText("");
        setRevision(0);
        setLoaded(false);
        setBusy(false);
        setStatus(null);
      });
      if (signedIn) void load();
    },
  };
}

export type ReceptionPolicy = ReturnType<typeof createReceptionPolicy>;
