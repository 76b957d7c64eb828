// @vitest-environment jsdom
import { fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, expect, it } from "vitest";
import { askFileAccess, FileAccessPrompt, resetFileAccessPromptForTests } from "../../../src/apps/bridge/FileAccessPrompt";

afterEach(() => {
  resetFileAccessPromptForTests();
  document.body.innerHTML = "";
});

it("asks one question at a time: allow answers only that one, a withdrawn question never shows, Escape denies", async () => {
  render(() => <FileAccessPrompt />);
  const first = askFileAccess({ appName: "应用A", operation: "read", path: "/home/u/x" });
  const withdrawn = askFileAccess({ appName: "应用B", operation: "write", path: "/etc/b" });
  const third = askFileAccess({ appName: "应用C", operation: "write", path: "/home/u/c" });
  expect(screen.getByTestId("file-access-path").textContent).toBe("/home/u/x");
  expect(screen.getByTestId("file-access-prompt").textContent).toContain("「应用A」请求读取");

  withdrawn.withdraw();
  fireEvent.click(screen.getByRole("button", { name: "允许" }));
  expect(await first.answer).toBe(true);
  expect(await withdrawn.answer).toBe(false);
  // The next question is shown and still open: the first one's close did not answer it.
  expect(screen.getByTestId("file-access-path").textContent).toBe("/home/u/c");
  fireEvent.keyDown(document, { key: "Escape" });
  expect(await third.answer).toBe(false);
  expect(screen.queryByTestId("file-access-prompt")).toBeNull();
});
