// Why the daemon could not be reached: nothing listening, no answer in time, or an answer the
// page may not read (the port answers /health but refuses the page's origin).
import { AuthRequestError, type DaemonNetworkKind } from "./errors";

const PROBE_TIMEOUT_MS = 3_000;
const REASONS: Record<DaemonNetworkKind, string> = {
  refused: "连接被拒绝",
  timeout: "请求超时",
  cors: "端口有应答但拒绝跨域访问",
};

export async function diagnoseDaemon(base: string): Promise<DaemonNetworkKind> {
  try {
    await fetch(`${base}/health`, { credentials: "omit", signal: AbortSignal.timeout(PROBE_TIMEOUT_MS) });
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
