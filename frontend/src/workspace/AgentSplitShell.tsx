// Stand-in for the workspace (split panes, tabs, sidebar, sessions and settings under "/agent").
// The entry module loads it lazily once the sign-in gate admits the user; the real workspace
// replaces this module with the same default export.
import MessageSquare from "lucide-solid/icons/message-square";
import type { JSX } from "solid-js";

export default function AgentSplitShell(): JSX.Element {
  return (
    <main class="flex h-full min-h-0 flex-1 items-center justify-center bg-canvas text-fg" data-testid="workspace-placeholder">
      <div class="flex items-center gap-3 rounded-[var(--ma-radius)] bg-elevated px-5 py-4 shadow-lg ring-1 ring-white/5">
        <MessageSquare size={20} class="text-brand" aria-hidden="true" />
        <span class="text-sm font-medium">Zuvi</span>
        <span class="text-sm text-muted">The agent workspace comes here.</span>
      </div>
    </main>
  );
}
