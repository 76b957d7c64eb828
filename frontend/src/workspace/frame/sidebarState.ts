// The sidebar's transient states the frame closes from its window events: the floating sidebar
// and the narrow-window drawer. The sidebar itself (docking, gestures) builds on these.
import { createSignal } from "solid-js";

const [floatOpen, setFloatOpen] = createSignal(false);
const [drawerOpen, setDrawerOpen] = createSignal(false);

export const sidebarState = {
  floatOpen,
  drawerOpen,
  setFloatOpen,
  setDrawerOpen,
  closeFloat: () => setFloatOpen(false),
  closeDrawer: () => setDrawerOpen(false),
  toggleDrawer: () => setDrawerOpen((open) => !open),
};
