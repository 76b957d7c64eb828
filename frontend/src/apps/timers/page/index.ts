// The catch-up dialog and the timers page's seam (the page itself loads as a chunk of its own), with the seam the composition root fills for them.
export { TimersCatchUpDialog } from "./CatchUpDialog";
export { timerWorkspacesSeam, type TimerWorkspaces } from "./seams";
