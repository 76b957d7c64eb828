// The update notice's texts: friendly error texts, release-note details and download amounts.
import { describe, expect, it } from "vitest";
import { downloadedAmount, releaseNoteDetails, updateErrorText } from "../../../src/workspace/update/updateText";

const FALLBACK = "检查更新失败，请稍后重试。";

describe("updateErrorText", () => {
  it.each([
    ["DNS lookup failed", "暂时无法连接更新服务，请检查网络后重试。"],
    [new Error("minisign: bad signature"), "更新包签名校验失败，已停止安装。"],
    ["Read-only file system (os error 30)", "Zuvi 当前从只读安装镜像运行。请先退出 Zuvi，将 Zuvi.app 拖到“应用程序”文件夹，再从“应用程序”中打开后重试更新。"],
    ["rename failed: EROFS", "Zuvi 当前从只读安装镜像运行。请先退出 Zuvi，将 Zuvi.app 拖到“应用程序”文件夹，再从“应用程序”中打开后重试更新。"],
    ["EACCES", "没有足够权限安装更新，请重新打开 Zuvi 后再试。"],
    [{ message: "request timed out" }, "暂时无法连接更新服务，请检查网络后重试。"],
    ["当前已是最新版本。", "当前已是最新版本。"],
    ["  ", FALLBACK],
    [null, FALLBACK],
    ["x".repeat(130), `${"x".repeat(120)}...`],
    ["unexpected answer 418", "unexpected answer 418"],
  ])("%s", (error, expected) => {
    expect(updateErrorText(error, FALLBACK)).toBe(expected);
  });
});

describe("releaseNoteDetails", () => {
  it("cleans links, tags, addresses, entities and markers, and drops heading-only lines", () => {
    const body = [
      "## 更新内容",
      "- Fixed the [login page](https://example.com/x) crash",
      "* <b>Faster</b> start &amp; less memory &#x4E2D;&#25991;",
      "Changelog",
      "",
      "> **Note**: &lt;beta&gt;&nbsp;&quot;q&quot;",
    ].join("\n");
    expect(releaseNoteDetails({ body })).toBe('更新说明：Fixed the login page crash；Faster start & less memory 中文；Note: <beta> "q"');
  });

  it("cuts long notes at 96 and falls back to the release time", () => {
    expect(releaseNoteDetails({ body: "1. See https://example.com/notes for `more`" })).toBe("更新说明：See for more");
    expect(releaseNoteDetails({ body: "y".repeat(100) })).toBe(`更新说明：${"y".repeat(96)}...`);
    expect(releaseNoteDetails({ body: "# Release Notes\n详见", date: "2025-01-02T03:04:05Z" })).toBe("发布时间：2025-01-02 03:04");
    expect(releaseNoteDetails({ body: null, date: "soon" })).toBe("发布时间：soon");
    expect(releaseNoteDetails({})).toBeUndefined();
  });
});

describe("downloadedAmount", () => {
  it.each([
    [512, 1024, "50%"],
    [3_250_000, null, "3.1 MB"],
    [0, 1024, "0%"],
    [2048, 1024, "100%"],
  ])("%s of %s", (downloaded, total, expected) => {
    expect(downloadedAmount(downloaded, total)).toBe(expected);
  });
});
