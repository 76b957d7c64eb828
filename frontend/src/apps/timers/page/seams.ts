// What the timers page needs of the workspace layout: the current folder and the recent ones,
// for a new timer's workspace field.
import { createSeam } from "../../../foundation/seams/seam";

export interface TimerWorkspaces {
  current(): string | null;
  /** Newest first. */
  recents(): readonly string[];
}

export const timerWorkspacesSeam = createSeam<TimerWorkspaces>("timerWorkspaces", "functions", "the workspace state of the sessions list", {
  current: () => null,
  recents: () => [],
});
