let currentWorkspace: string | null = null;

export function setCurrentWorkspace(path: string | null | undefined): void {
  const trimmed = typeof path === "string" ? path.trim() : "";
  currentWorkspace = trimmed === "" ? null : trimmed;
}

export function getCurrentWorkspace(): string | null {
  return currentWorkspace;
}

export function encodeWorkspaceHeader(path: string): string {
  return encodeURIComponent(path);
}
