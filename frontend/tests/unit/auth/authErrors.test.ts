import { describe, expect, it } from "vitest";
import { describeAuthError, describeAuthErrorWithHint, permissionHint } from "../../../src/foundation/auth/authErrors";
import { AuthRequestError } from "../../../src/foundation/cloud/errors";

const HINT_START = "检测到本机数据目录权限错误。";
const DAEMON = "http://127.0.0.1:23478";

describe("describeAuthError", () => {
  it.each([
    ["a local token mismatch", new AuthRequestError(401, "x", "local_auth_required", undefined, "daemon"), "本机令牌与守护进程不一致（401）"],
    ["the device limit", new AuthRequestError(403, "x", "device_limit_exceeded", undefined, "daemon"), "当前账号已达到登录设备上限，请先在其他设备退出登录后再试"],
    ["an expired login", new AuthRequestError(401, "x", "cloud_jwt_expired", undefined, "daemon"), "登录状态已失效，请重新登录"],
    ["another environment", new AuthRequestError(409, "x", "cloud_env_mismatch"), "当前登录态来自其他环境，请重新登录"],
    ["native login off", new AuthRequestError(403, "x", "native_login_disabled"), "daemon 原生登录被禁用，请检查 ZUVI_DAEMON_NATIVE_LOGIN 或重启桌面端"],
    ["a refused daemon", new AuthRequestError(0, "x", "network_error", undefined, "daemon", "refused"), `无法连接本机守护进程（${DAEMON}：连接被拒绝）`],
    ["a stuck daemon", new AuthRequestError(0, "x", "network_error", undefined, "daemon", "timeout"), `本机守护进程无响应（${DAEMON}：请求超时）`],
    ["a port taken by another program", new AuthRequestError(0, "x", "network_error", undefined, "daemon", "cors"), `本机服务 ${DAEMON} 有响应但拒绝了本页请求`],
    ["an undiagnosed daemon failure", new AuthRequestError(0, "", "network_error", undefined, "daemon"), "认证服务连接失败，请确认本机守护进程(zuvi-daemon)已启动（127.0.0.1:23478）"],
    ["a browser's load failure", new AuthRequestError(0, "Load failed", undefined, undefined, "cloud"), "认证服务连接失败，请检查网络连接后重试。"],
    ["a 502 without text", new AuthRequestError(502, ""), "认证服务异常（HTTP 502）：后端服务返回错误"],
    ["a 500 with text", new AuthRequestError(500, "boom", "internal"), "认证服务异常（HTTP 500）：boom"],
    ["a 400 with text", new AuthRequestError(400, "bad hint"), "bad hint"],
    ["a 400 without text", new AuthRequestError(400, ""), "登录失败"],
    ["a plain error", new Error("无法打开登录授权页"), "无法打开登录授权页"],
    ["a thrown nothing", undefined, "登录失败"],
  ])("explains %s", (_name, error, expected) => {
    expect(describeAuthError(error)).toContain(expected);
  });

  it("only explains local_auth_required as a token mismatch when the daemon said it", () => {
    expect(describeAuthError(new AuthRequestError(401, "cloud says no", "local_auth_required", undefined, "cloud"))).toBe("cloud says no");
  });

  it("adds the permission advice on its own line when the error's message reads like one", () => {
    const text = describeAuthErrorWithHint(new AuthRequestError(500, "open C:\\Users\\a\\.tovu: EPERM"));
    const [first, second] = text.split("\n");
    expect(first).toBe("认证服务异常（HTTP 500）：open C:\\Users\\a\\.tovu: EPERM");
    expect(second).toMatch(new RegExp(`^${HINT_START}`));
    expect(describeAuthErrorWithHint(new Error("timeout"))).toBe("timeout");
  });
});

describe("permissionHint", () => {
  it.each([
    ["EACCES: permission denied, open x", true],
    ["operation failed: EPERM", true],
    ["bad ACL on folder", true],
    ["deny ACE present", true],
    ["Access Denied", true],
    ["Operation not permitted", true],
    ["写入失败：访问被拒绝", true],
    ["权限不足", true],
    ["PERMISSION DENIED", true],
    ["EPERMANENT failure", false],
    ["space race", false],
    ["the acl was fine", false],
    ["", false],
  ])("%s → advice %s", (text, advised) => {
    expect(permissionHint(text).startsWith(HINT_START)).toBe(advised);
    if (!advised) expect(permissionHint(text)).toBe("");
  });
});
