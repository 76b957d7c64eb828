// Why the daemon could not be reached: nothing listening, no answer in time, or an answer the
// page may not read (the port answers /health but refuses the page's origin). Also the error of
// an unreachable cloud service.
import { AuthRequestError, type DaemonNetworkKind } from "./errors";

const PROBE_TIMEOUT_MS = 1_500;
const REASONS: Record<DaemonNetworkKind, string> = {
  refused: "连接被拒绝",
  timeout: "请求超时",
  cors: "端口有应答但拒绝跨域访问",
};

/**
 * Classifies a failed daemon request. The request's own time-out or abort is "timeout"; else a
 * plain probe of the origin's /health (no CORS, no cache, 1.5 s) tells a port that answers but
 * refuses this page ("cors") from nothing listening ("refused").
 */
export async function diagnoseDaemon(base: string, failure?: unknown): Promise<DaemonNetworkKind> {
  const name = (failure as { name?: string } | null | undefined)?.name;
  if (name === "TimeoutError" || name === "AbortError") return "timeout";
  let origin: string;
  try {
    origin = new URL(base).origin;
  } catch {
    return "refused";
  }
  try {
    await fetch(`${origin}/health`, {
      mode: "no-cors",
      cache: "no-store",
      credentials: "omit",
      signal: AbortSignal.timeout(PROBE_TIMEOUT_MS),
    });
    return "cors";
  } catch (error) {
    return (error as { name?: string })?.name === "TimeoutError" ? "timeout" : "refused";
  }
}

export function networkFailure(base: string, kind: DaemonNetworkKind, detail: string): AuthRequestError {
  return new AuthRequestError(
    0,
    `无法连接本机守护进程 zuvi-daemon ${base}（${REASONS[kind]}）${detail}。请确认桌面端已启动本机服务。`,
    "network_error",
    undefined,
    "daemon",
    kind,
  );
}

/** A cloud service that could not be reached (no answer at all). */
export function cloudUnreachable(base: string, error?: unknown): AuthRequestError {
  const detail = error instanceof Error && error.message ? `：${error.message}` : "";
  return new AuthRequestError(0, `无法连接云端服务 ${base}${detail}。请检查网络连接后重试。`, "network_error", undefined, "cloud");
}
