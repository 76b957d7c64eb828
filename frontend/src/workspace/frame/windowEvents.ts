// The window events that navigate the workspace. Each reads its detail defensively: any module
// of the window may dispatch them.
import { sessionPath } from "../../conversation/sessionPage/sessionPaths";
import { buildAppsPath, isPeerId, isStandaloneRoute } from "../routes/paths";

export interface WindowEventActions {
  closeFloat(): void;
  closeDrawer(): void;
  /** Navigates the window's router (replacing between two standalone pages). */
  navigate(path: string): void;
  /** Replaces the window's page with the agent pane's current path when a standalone page shows. */
  returnToAgentContent(): void;
  outerPath(): string;
}

const detailOf = (event: Event): Record<string, unknown> => {
  const detail = (event as CustomEvent).detail;
  return detail && typeof detail === "object" ? (detail as Record<string, unknown>) : {};
};

export function registerWorkspaceWindowEvents(target: Window, actions: WindowEventActions): () => void {
  const handlers: Record<string, (event: Event) => void> = {
    "zuvi:open-session": (event) => {
      const id = (event as CustomEvent).detail;
      if (typeof id !== "string" || id.trim() === "") return;
      actions.closeFloat();
      target.dispatchEvent(new CustomEvent("zuvi:exit-preview-fullscreen"));
      actions.navigate(sessionPath(id));
    },
    "zuvi:open-profile": () => {
      actions.closeFloat();
      actions.navigate("/profile");
    },
    "zuvi:open-recharge": () => {
      actions.closeFloat();
      actions.navigate("/profile/recharge");
    },
    "zuvi:open-settings": (event) => {
      const section = detailOf(event).section;
      actions.closeFloat();
      actions.navigate(typeof section === "string" && section !== "" ? `/settings/${encodeURIComponent(section)}` : "/settings");
    },
    "zuvi:open-apps": (event) => {
      actions.closeFloat();
      actions.navigate(buildAppsPath(detailOf(event)));
    },
    "zuvi:open-messages": (event) => {
      const peerId = detailOf(event).peerId;
      actions.closeFloat();
      target.dispatchEvent(
        new CustomEvent("zuvi:openBuiltinPane", { detail: isPeerId(peerId) ? { action: "friends", peerId } : { action: "friends" } }),
      );
    },
    "zuvi:reveal-app-pane": (event) => {
      if (detailOf(event).preserveSidebar !== true) {
        actions.closeFloat();
        actions.closeDrawer();
      }
      if (isStandaloneRoute(actions.outerPath())) actions.returnToAgentContent();
    },
    "zuvi:return-to-agent-content": () => {
      if (isStandaloneRoute(actions.outerPath())) actions.returnToAgentContent();
    },
  };
  for (const [name, handler] of Object.entries(handlers)) target.addEventListener(name, handler);
  return () => {
    for (const [name, handler] of Object.entries(handlers)) target.removeEventListener(name, handler);
  };
}
