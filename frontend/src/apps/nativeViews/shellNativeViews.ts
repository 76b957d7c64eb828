// The native-view host wired to this window's shell: its script bridge for the command, the
// view events and the menus, the session token for the owner, and the text clipboard. Outside
// the shell (no commands or no events) a frame gets no host and its requests stay unanswered.
import { copyText } from "../../foundation/bridge/copyText";
import { shellBridge } from "../../foundation/bridge/shell";
import { sessionTokens } from "../../foundation/auth/authClient";
import type { InstalledApp } from "../api/installed";
import { createNativeAppMenu } from "./nativeAppMenu";
import { attachNativeViewHost } from "./nativeViewHost";

export function attachShellNativeViews(frame: HTMLIFrameElement, app: InstalledApp): () => void {
  const bridge = shellBridge();
  const core = bridge?.core;
  const events = bridge?.event;
  if (!bridge || typeof core?.invoke !== "function" || typeof events?.listen !== "function") return () => {};
  return attachNativeViewHost(frame, app, {
    invoke: (command, args) => core.invoke(command, args),
    listen: (name, handler) => events.listen(name, (event) => handler(event?.payload as never)),
    token: () => sessionTokens.get(),
    onTokenChange: (listener) => sessionTokens.onSessionChange(() => listener()),
    copyText,
    menu: () => createNativeAppMenu(bridge),
    newClientId: () => crypto.randomUUID(),
  });
}
