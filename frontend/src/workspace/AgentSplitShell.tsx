// The main window's workspace: behind the kernel gate, the window's router (base "/agent") whose
// root is the workspace frame. The entry module loads this module lazily once the sign-in gate
// admits the user.
import { Router } from "@solidjs/router";
import type { JSX } from "solid-js";
import { OuterRoutes } from "./frame/routes";
import { WorkspaceFrame } from "./frame/WorkspaceFrame";
import { KernelGate } from "./kernel/KernelGate";
// Fills the notification steps of the kernel gate before it opens.
import "./notifications/startNotifications";
// Fills the settings page of the window's router.
import "./settings";
import { AGENT_BASE } from "./routes/paths";
import "./sessions";
// Fills the first-run onboarding and the dependency store the memory picker and settings read.
import "../conversation/onboarding";
import "../conversation/deps";
import "../conversation/deps/settingsWiring";
// Fills the agent pane's home page ("/").
import "../conversation/home";

export default function AgentSplitShell(): JSX.Element {
  return (
    <KernelGate>
      <Router base={AGENT_BASE} root={WorkspaceFrame}>
        <OuterRoutes />
      </Router>
    </KernelGate>
  );
}
