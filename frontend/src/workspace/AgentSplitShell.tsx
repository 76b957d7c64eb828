// The main window's workspace: behind the kernel gate, the window's router (base "/agent") whose
// root is the workspace frame. The composition root loads this module lazily, with the seams
// wired, once the sign-in gate admits the user.
import { Router } from "@solidjs/router";
import type { JSX } from "solid-js";
import { OuterRoutes } from "./frame/routes";
import { WorkspaceFrame } from "./frame/WorkspaceFrame";
import { KernelGate } from "./kernel/KernelGate";
// Fills the notification steps of the kernel gate before it opens.
import "./notifications/startNotifications";
import { AGENT_BASE } from "./routes/paths";

export default function AgentSplitShell(): JSX.Element {
  return (
    <KernelGate>
      <Router base={AGENT_BASE} root={WorkspaceFrame}>
        <OuterRoutes />
      </Router>
    </KernelGate>
  );
}
