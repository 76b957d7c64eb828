// What the app catalogue needs of the workspace: its menu component, opened at a point of the
// window. Until the workspace fills it the app menus cannot open.
import type { JSX } from "solid-js";
import { createSeam } from "../../foundation/seams/seam";
import type { AppMenuItem } from "./appActionItems";

export interface AppMenuProps {
  x: number;
  y: number;
  /** The menu's accessible name. */
  label: string;
  items: readonly AppMenuItem[];
  onClose: () => void;
}

export const appMenuSeam = createSeam<(props: AppMenuProps) => JSX.Element>("AppMenu", "component", "the workspace's menu for app actions", () => null);
