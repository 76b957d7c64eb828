// Sentences for the user from sign-in failures: the daemon's codes, why the local daemon could
// not be reached, and advice when the data folder's permissions are the cause.
import { daemonBaseUrl } from "../bridge";
import { AuthRequestError } from "../cloud/errors";
import { translate } from "../i18n";

const CODE_TEXTS: Record<string, string> = {
  device_limit_exceeded: "当前账号已达到登录设备上限，请先在其他设备退出登录后再试",
  cloud_jwt_expired: "登录状态已失效，请重新登录",
  cloud_env_mismatch: "当前登录态来自其他环境，请重新登录",
  native_login_disabled: "daemon 原生登录被禁用，请检查 ZUVI_DAEMON_NATIVE_LOGIN 或重启桌面端",
};

const NETWORK_KEYS = {
  refused: "auth.daemonError.refused",
  timeout: "auth.daemonError.timeout",
  cors: "auth.daemonError.cors",
} as const;

const DAEMON_UNREACHABLE = "认证服务连接失败，请确认本机守护进程(zuvi-daemon)已启动（127.0.0.1:23478）";
const FALLBACK = "登录失败";

function describeRequestError(error: AuthRequestError): string {
  const fromDaemon = error.targetKind === "daemon";
  if (fromDaemon && error.status === 401 && error.code === "local_auth_required") {
    return translate("auth.daemonError.token");
  }
  if (error.code && Object.hasOwn(CODE_TEXTS, error.code)) return CODE_TEXTS[error.code]!;
  if (fromDaemon && error.code === "network_error") {
    if (error.networkKind) return translate(NETWORK_KEYS[error.networkKind], { url: daemonBaseUrl() });
    return error.message || DAEMON_UNREACHABLE;
  }
  if (error.message === "Load failed") return "认证服务连接失败，请检查网络连接后重试。";
  if (error.status >= 500) return `认证服务异常（HTTP ${error.status}）：${error.message || "后端服务返回错误"}`;
  return error.message || FALLBACK;
}

function ownMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  const message = (error as { message?: unknown } | null | undefined)?.message;
  return typeof message === "string" ? message : "";
}

/** The text the user reads for a failed sign-in step. */
export function describeAuthError(error: unknown): string {
  if (error instanceof AuthRequestError) return describeRequestError(error);
  return ownMessage(error) || FALLBACK;
}

/** The same text, followed on its own line by permission advice when the failure suggests it. */
export function describeAuthErrorWithHint(error: unknown): string {
  const text = describeAuthError(error);
  const hint = permissionHint(ownMessage(error));
  return hint ? `${text}\n${hint}` : text;
}

const PERMISSION_CODES = /(?<![A-Za-z0-9_])(?:EACCES|EPERM|ACL|ACE)(?![A-Za-z0-9_])/;
const PERMISSION_PHRASES = ["access denied", "permission denied", "not permitted", "访问被拒绝", "权限不足"];
const PERMISSION_ADVICE =
  "检测到本机数据目录权限错误。请检查当前 Windows 用户对 .tovu 目录、其父目录及子文件的读取和写入权限，" +
  "移除拒绝访问的 ACE 后点击「重启本地服务」。Zuvi 不会自动修改真实目录 ACL。";

/** Advice about the data folder's access rights when the text reads like a permission failure. */
export function permissionHint(text: string | null | undefined): string {
  const value = String(text ?? "");
  if (!value) return "";
  const lower = value.toLowerCase();
  if (PERMISSION_CODES.test(value) || PERMISSION_PHRASES.some((phrase) => lower.includes(phrase))) return PERMISSION_ADVICE;
  return "";
}
