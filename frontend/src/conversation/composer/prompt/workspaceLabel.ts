// The workspace label that names a composer's draft and history: the workspace path trimmed, else
// the last non-empty label this window saw, else "default".

let lastLabel: string | null = null;

export function composerWorkspaceLabel(path: string | null | undefined): string {
  const label = (path ?? "").trim();
  if (label) {
    lastLabel = label;
    return label;
  }
  return lastLabel ?? "default";
}

export function resetWorkspaceLabelForTests(): void {
  lastLabel = null;
}
