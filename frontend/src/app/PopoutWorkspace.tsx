// A popout window's chunk: the seams its page reaches wired first, then the page itself. It
// never pulls in the main window's workspace.
import "./seams/popoutWindow";

export { default } from "../workspace/PopoutWindowShell";
