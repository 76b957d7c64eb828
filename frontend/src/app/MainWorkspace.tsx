// The main window's workspace chunk: the seams wired first, then the workspace itself.
import "./seams";

export { default } from "../workspace/AgentSplitShell";
