// The sign-in gate's reactions to the shell's service events: ready, fatal and port-fallback of
// the daemon and the engine. Each reaction leaves a line in the diagnostic ring.
import type { AuthGateDeps } from "./authGateDeps";
import type { AuthState } from "./authGate";

type Unlisten = () => void;

export interface ServiceEventTarget {
  isDisposed(): boolean;
  /** Runs between the fatal/ready subscriptions and the port-fallback ones (the cloud checks). */
  afterFatalAndReady(): void;
  authState(): AuthState;
  /** A login error or the daemon's fatal box is on screen. */
  shownError(): boolean;
  restore(): void;
  scheduleRecheck(): void;
  setDaemonFatal(shown: boolean, detail: string): void;
  setEngineFatal(shown: boolean, detail: string): void;
  engineFatal(): boolean;
  setNotice(text: string): void;
}

const RESTART_ADVICE = "——请重启本地服务或完全退出后重开";

interface PortPayload {
  port?: unknown;
  daemon_url?: unknown;
  occupant?: unknown;
}
interface FatalPayload {
  message?: unknown;
}

const textOf = (value: unknown) => (typeof value === "string" ? value : "");

export function subscribeServiceEvents(deps: AuthGateDeps, target: ServiceEventTarget) {
  const { shell, record } = deps;
  const unlisteners: Unlisten[] = [];
  let stopped = false;
  const over = () => stopped || target.isDisposed();

  function onDaemonReady(payload: PortPayload | undefined): void {
    if (over()) return;
    shell.adoptDaemonPort(payload?.port ?? payload?.daemon_url);
    if (target.shownError()) deps.toast(deps.translate("auth.daemonRecovered"), "success");
    target.setDaemonFatal(false, "");
    if (target.authState() === "unauthenticated") target.restore();
  }

  function onDaemonFatal(payload: FatalPayload | undefined): void {
    if (over()) return;
    const detail = textOf(payload?.message) || "daemon 崩溃循环看门狗已放弃自愈";
    record(`zuvi://daemon-fatal：${detail}${RESTART_ADVICE}`, "error", "daemon");
    target.setDaemonFatal(true, detail);
    target.scheduleRecheck();
  }

  function onEngineFatal(payload: FatalPayload | undefined): void {
    if (over()) return;
    const detail = textOf(payload?.message) || "engine 崩溃循环熔断或端口不可用";
    record(`zuvi://engine-fatal：${detail}${RESTART_ADVICE}`, "error", "engine");
    target.setEngineFatal(true, detail);
  }

  function onEngineReady(payload: PortPayload | undefined): void {
    if (over()) return;
    shell.adoptEnginePort(payload?.port);
    if (target.engineFatal()) {
      const port = payload?.port === undefined || payload?.port === null || payload?.port === "" ? "默认" : String(payload.port);
      record(`zuvi://engine-ready：engine /health 已恢复（端口 ${port}）`, "info", "engine");
    }
    target.setEngineFatal(false, "");
  }

  function onPortFallback(service: "daemon" | "engine", payload: PortPayload | undefined): void {
    if (over()) return;
    const url = service === "daemon" ? shell.adoptDaemonPort(payload?.port) : shell.adoptEnginePort(payload?.port);
    const occupant = textOf(payload?.occupant).trim() || "未知进程";
    record(
      `zuvi://${service}-port-fallback：默认端口被「${occupant}」占用，${service} 已回退到 ${url || "备用端口"}`,
      "warn",
      service,
    );
    const key = service === "daemon" ? "auth.daemonFallbackNotice" : "auth.engineFallbackNotice";
    const notice = deps.translate(key, { occupant, port: payload?.port as number | string | undefined });
    target.setNotice(notice);
    deps.toast(notice, "warning");
    if (service === "engine") target.setEngineFatal(false, "");
  }

  async function subscribe<T>(listen: (handler: (payload: T) => void) => Promise<Unlisten>, handler: (payload: T) => void) {
    if (over()) return;
    try {
      const unlisten = await listen(handler);
      if (over()) unlisten();
      else unlisteners.push(unlisten);
    } catch (error) {
      console.warn("[auth] shell event subscription failed", error);
    }
  }

  const done = (async () => {
    await subscribe(shell.listenDaemonReady, onDaemonReady);
    await subscribe(shell.listenDaemonFatal, onDaemonFatal);
    await subscribe(shell.listenEngineFatal, onEngineFatal);
    await subscribe(shell.listenEngineReady, onEngineReady);
    if (!over()) target.afterFatalAndReady();
    await subscribe(shell.listenDaemonPortFallback, (payload: PortPayload | undefined) => onPortFallback("daemon", payload));
    await subscribe(shell.listenEnginePortFallback, (payload: PortPayload | undefined) => onPortFallback("engine", payload));
  })();

  return {
    done,
    stop(): void {
      stopped = true;
      for (const unlisten of unlisteners.splice(0)) unlisten();
    },
  };
}
