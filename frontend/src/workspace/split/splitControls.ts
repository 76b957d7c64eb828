// What the app pane's tabs use of the split layout while it is mounted.
export interface SplitControls {
  /** Shows the app pane for an opened or focused tab (and leaves a standalone page). */
  revealAppPane(detail?: { preserveSidebar?: boolean }): void;
  isAppPaneOpen(): boolean;
  toggleAppPane(): void;
  toggleFill(): void;
}

let current: SplitControls | null = null;

export function splitControls(): SplitControls | null {
  return current;
}

export function registerSplitControls(controls: SplitControls): () => void {
  current = controls;
  return () => {
    if (current === controls) current = null;
  };
}
