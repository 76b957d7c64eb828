// The identity recovery ceremony behind the wizard: begin, an optional SMS code, finish. Each step
// aborts the request of the step before it, so a slow answer never overwrites a newer state. The
// password and the code live only here and are cleared on success, on close and when the signed-in
// account changes (which also forgets the ceremony: it belonged to the other account).
import { batch, createSignal, onCleanup } from "solid-js";
import { isIdentifier } from "../../protocol/grammars";
import { deviceErrorTextKey } from "../deviceErrors";
import { recoveryCodeValid } from "../messageRules";
import type { MessagesPageTextKey } from "../messagesPageTexts";

export type RecoveryMethod = "password" | "sms";
export type RecoveryBusy = "starting" | "sending" | "finishing";

export interface RecoveryCeremony {
  ceremonyId: string;
  rootTransition: boolean;
  resendAfterSeconds: number;
  phoneMasked: string;
  codeLength: number;
}

export interface RecoveryDeps {
  recovery(step: "begin" | "code" | "finish", body: unknown, signal: AbortSignal): Promise<unknown>;
  /** Reloads the device list after success; false when that failed. */
  reloadDevices(): Promise<boolean>;
  onOwnerChange(listener: () => void): () => void;
  now?(): number;
}

const DEFAULT_CODE_LENGTH = 6;
const DEFAULT_RESEND_SECONDS = 60;

function numberIn(value: unknown, min: number, max: number, fallback: number): number {
  return typeof value === "number" && Number.isInteger(value) && value >= min && value <= max ? value : fallback;
}

/** The ceremony of a `begin` answer, or null when it carries no usable id. */
export function readCeremony(answer: unknown): RecoveryCeremony | null {
  if (typeof answer !== "object" || answer === null) return null;
  const record = answer as Record<string, unknown>;
  if (!isIdentifier(record.ceremonyId)) return null;
  const options = typeof record.options === "object" && record.options !== null ? (record.options as Record<string, unknown>) : {};
  return {
    ceremonyId: record.ceremonyId,
    rootTransition: record.rootTransition === true,
    // The bridge accepts codes of 4 to 12 digits; a length outside that could never be sent.
    codeLength: numberIn(options.codeLength, 4, 12, DEFAULT_CODE_LENGTH),
    resendAfterSeconds: numberIn(options.resendAfterSeconds, 0, 24 * 3600, DEFAULT_RESEND_SECONDS),
    phoneMasked: typeof options.phoneMasked === "string" ? options.phoneMasked : "",
  };
}

export function createRecoveryCeremony(deps: RecoveryDeps) {
  const now = deps.now ?? Date.now;
  const [open, setOpen] = createSignal(false);
  const [ceremony, setCeremony] = createSignal<RecoveryCeremony | null>(null);
  const [method, setMethod] = createSignal<RecoveryMethod>("password");
  const [phone, setPhone] = createSignal("");
  const [password, setPassword] = createSignal("");
  const [code, setCode] = createSignal("");
  const [busy, setBusy] = createSignal<RecoveryBusy | null>(null);
  const [notice, setNotice] = createSignal<MessagesPageTextKey | null>(null);
  const [error, setError] = createSignal<MessagesPageTextKey | null>(null);
  const [resendAt, setResendAt] = createSignal(0);
  const [clock, setClock] = createSignal(now());
  let current: AbortController | null = null;
  let ticker: ReturnType<typeof setInterval> | null = null;

  function stopTicker() {
    if (ticker !== null) clearInterval(ticker);
    ticker = null;
  }

  function reset() {
    current?.abort();
    current = null;
    stopTicker();
    batch(() => {
      setCeremony(null);
      setMethod("password");
      setPhone("");
      setPassword("");
      setCode("");
      setBusy(null);
      setNotice(null);
      setError(null);
      setResendAt(0);
    });
  }

  /** Runs one step: the previous step's request is aborted and its answer ignored. */
  async function step<T>(kind: RecoveryBusy, run: (signal: AbortSignal) => Promise<T>): Promise<T | undefined> {
    current?.abort();
    const controller = new AbortController();
    current = controller;
    batch(() => {
      setBusy(kind);
      setError(null);
      setNotice(null);
    });
    try {
      return await run(controller.signal);
    } catch (failure) {
      if (current === controller) setError(deviceErrorTextKey(failure) as MessagesPageTextKey);
      return undefined;
    } finally {
      if (current === controller) {
        current = null;
        setBusy(null);
      }
    }
  }

  const stopOwnerWatch = deps.onOwnerChange(reset);
  onCleanup(() => {
    stopOwnerWatch();
    reset();
  });

  const secondsLeft = () => Math.max(0, Math.ceil((resendAt() - clock()) / 1000));

  return {
    open,
    ceremony,
    method,
    phone,
    password,
    code,
    busy,
    notice,
    error,
    secondsLeft,
    setMethod,
    setPhone,
    setPassword,
    setCode,
    toggle() {
      if (open()) reset();
      setOpen(!open());
    },
    async begin() {
      await step("starting", async (signal) => {
        const answer = readCeremony(await deps.recovery("begin", {}, signal));
        if (signal.aborted) return;
        if (!answer) return void setError("deviceProtocolInvalid");
        batch(() => {
          setCeremony(answer);
          setCode("");
          setResendAt(0);
        });
      });
    },
    async sendCode() {
      const started = ceremony();
      if (!started || secondsLeft() > 0 || busy() === "sending") return;
      await step("sending", async (signal) => {
        await deps.recovery("code", { ceremonyId: started.ceremonyId }, signal);
        if (signal.aborted) return;
        batch(() => {
          setNotice("deviceRecoveryCodeSent");
          setResendAt(now() + started.resendAfterSeconds * 1000);
          setClock(now());
        });
        stopTicker();
        ticker = setInterval(() => {
          setClock(now());
          if (secondsLeft() === 0) stopTicker();
        }, 250);
      });
    },
    async finish() {
      const started = ceremony();
      if (!started || busy() === "finishing") return;
      let body: Record<string, string>;
      if (method() === "password") {
        if (phone().trim() === "") return void setError("deviceRecoveryPhoneRequired");
        if (password() === "") return void setError("deviceRecoveryAuthFailed");
        body = { ceremonyId: started.ceremonyId, method: "password", phone: phone().trim(), password: password() };
      } else {
        if (!recoveryCodeValid(code(), started.codeLength)) return void setError("deviceRecoveryCodeInvalid");
        body = { ceremonyId: started.ceremonyId, method: "sms", code: code().trim() };
      }
      await step("finishing", async (signal) => {
        await deps.recovery("finish", body, signal);
        if (signal.aborted) return;
        stopTicker();
        batch(() => {
          setCeremony(null);
          setPassword("");
          setCode("");
          setResendAt(0);
        });
        const reloaded = await deps.reloadDevices();
        setNotice(reloaded ? "deviceRecoveryDone" : "deviceRecoveryRefreshFailed");
      });
    },
  };
}

export type RecoveryCeremonyState = ReturnType<typeof createRecoveryCeremony>;
