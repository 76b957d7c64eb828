export { currentWindow, useWindowSource, type ChromeWindow } from "./currentWindow";
export { detectPlatform, type WindowPlatform } from "./platform";
export { registerSidebarControl, sidebarControl, type SidebarControl } from "./sidebarControl";
export { WindowChrome } from "./WindowChrome";
