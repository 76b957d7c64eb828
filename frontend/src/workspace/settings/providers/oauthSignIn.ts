// The OAuth sign-in of one provider as a small state machine, free of the page: start, the wait
// for the runtime that runs the sign-in (restarting by itself once it is ready), polling the
// status every 2000 ms while the state is not final, manual codes, cancel and close.
import { openableUrl } from "./providersModel";

export const OAUTH_POLL_MS = 2000;

/** What the engine answers to start and status requests. */
export interface OAuthStatus {
  state: "starting" | "waiting" | "completed" | "failed" | "cancelled" | string;
  verificationUrl?: string;
  userCode?: string;
  instructions?: string;
  needsManualCode?: boolean;
  error?: string;
}

export type OAuthView =
  | { phase: "starting" }
  | { phase: "depWaiting"; percent: number | null }
  | { phase: "depFailed" }
  | { phase: "error"; message: string }
  | {
      phase: "waiting";
      manual: boolean;
      /** The address as the engine gave it, always shown. */
      verificationUrl: string | null;
      /** The same address when it may go to the system opener (http or https only). */
      openableUrl: string | null;
      userCode: string | null;
      instructions: string | null;
    }
  | { phase: "failed"; message: string }
  | { phase: "completed" }
  | { phase: "closed" };

/** The state of the sign-in runtime, as the dependency store reports it. */
export interface DependencyState {
  status: "ready" | "pending" | "downloading" | "failed" | string;
  percent?: number | null;
}

/** The engine calls and the outside pieces the flow needs; the page passes the real ones. */
export interface OAuthSignInPorts {
  start(providerId: string): Promise<OAuthStatus>;
  status(providerId: string): Promise<OAuthStatus>;
  cancel(providerId: string): Promise<unknown>;
  submitCode(providerId: string, code: string): Promise<unknown>;
  /** Watches the sign-in runtime; returns the unsubscribe. */
  watchDependency(onChange: (state: DependencyState) => void): () => void;
  /** A 409 "credential.superseded": refresh the provider's account caches. */
  refreshAccountCaches(providerId: string): void;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

interface CodedError {
  status?: number;
  code?: string;
  message?: string;
  tovu?: unknown;
}

function percentOf(error: CodedError): number | null {
  const detail = error.tovu as { percent?: unknown } | undefined;
  return typeof detail?.percent === "number" && Number.isFinite(detail.percent) ? Math.max(0, Math.min(100, detail.percent)) : null;
}

const FINAL = new Set(["completed", "failed", "cancelled"]);

export class OAuthSignIn {
  private view: OAuthView = { phase: "starting" };
  private pollHandle: unknown = null;
  private unwatch: (() => void) | null = null;
  private waitingForDependency = false;
  // Every start and poll carries the run it belongs to; answers of an older run are dropped.
  private run = 0;

  constructor(
    private readonly providerId: string,
    private readonly ports: OAuthSignInPorts,
    private readonly onView: (view: OAuthView) => void,
    private readonly onCompleted: () => void,
  ) {}

  current(): OAuthView {
    return this.view;
  }

  /** Starts (or restarts, after a failure) the sign-in. */
  async start(): Promise<void> {
    const run = ++this.run;
    this.stopPolling();
    this.show({ phase: "starting" });
    try {
      const answer = await this.ports.start(this.providerId);
      if (run !== this.run) return;
      this.stopWatching();
      this.apply(answer, run);
    } catch (error) {
      if (run !== this.run) return;
      this.startFailed(error as CodedError);
    }
  }

  async submitCode(code: string): Promise<void> {
    await this.ports.submitCode(this.providerId, code.trim());
  }

  /** "Cancel": tells the engine once and closes; no status request follows. */
  async cancel(): Promise<void> {
    const wasOpen = this.view.phase !== "closed";
    this.close();
    if (wasOpen) await this.ports.cancel(this.providerId);
  }

  /** Escape, the backdrop or the end of the flow: stops polling and watching. */
  close(): void {
    this.run++;
    this.stopPolling();
    this.stopWatching();
    this.show({ phase: "closed" });
  }

  private startFailed(error: CodedError): void {
    if (error.code === "dep.pending" || error.code === "dep.failed") {
      this.show(error.code === "dep.failed" ? { phase: "depFailed" } : { phase: "depWaiting", percent: percentOf(error) });
      this.watchForReady();
      return;
    }
    if (error.status === 409 && error.code === "credential.superseded") this.ports.refreshAccountCaches(this.providerId);
    this.show({ phase: "error", message: error.message ?? String(error) });
  }

  private watchForReady(): void {
    this.waitingForDependency = true;
    if (this.unwatch) return;
    this.unwatch = this.ports.watchDependency((state) => {
      if (!this.waitingForDependency) return;
      if (state.status === "ready") {
        this.waitingForDependency = false;
        this.stopWatching();
        void this.start();
      } else if (state.status === "failed") {
        this.show({ phase: "depFailed" });
      } else {
        this.show({ phase: "depWaiting", percent: typeof state.percent === "number" ? state.percent : null });
      }
    });
  }

  private apply(answer: OAuthStatus, run: number): void {
    switch (answer.state) {
      case "completed":
        this.close();
        this.show({ phase: "completed" });
        this.onCompleted();
        return;
      case "cancelled":
        this.close();
        return;
      case "failed":
        this.stopPolling();
        this.show({ phase: "failed", message: answer.error ?? "" });
        return;
      case "waiting":
        this.show({
          phase: "waiting",
          manual: answer.needsManualCode === true,
          verificationUrl: answer.verificationUrl ?? null,
          openableUrl: openableUrl(answer.verificationUrl),
          userCode: answer.userCode || null,
          instructions: answer.instructions || null,
        });
        break;
      default:
        this.show({ phase: "starting" });
    }
    if (!FINAL.has(answer.state)) this.schedulePoll(run);
  }

  private schedulePoll(run: number): void {
    this.stopPolling();
    this.pollHandle = this.ports.setTimer(() => {
      this.pollHandle = null;
      void this.poll(run);
    }, OAUTH_POLL_MS);
  }

  private async poll(run: number): Promise<void> {
    if (run !== this.run) return;
    try {
      const answer = await this.ports.status(this.providerId);
      if (run === this.run) this.apply(answer, run);
    } catch (error) {
      if (run !== this.run) return;
      this.show({ phase: "failed", message: (error as Error).message });
    }
  }

  private stopPolling(): void {
    if (this.pollHandle !== null) this.ports.clearTimer(this.pollHandle);
    this.pollHandle = null;
  }

  private stopWatching(): void {
    this.waitingForDependency = false;
    this.unwatch?.();
    this.unwatch = null;
  }

  private show(view: OAuthView): void {
    this.view = view;
    this.onView(view);
  }
}
