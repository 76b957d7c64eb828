// The app pane's update mark of one app: shown when the marketplace reports a newer release,
// with the tab's texts for it.
import { marketplaceAppUpdateById } from "./updateStore";

export interface AppUpdateMark {
  /** The dot's tooltip. */
  title: string;
  /** The dot's accessible name. */
  label: string;
}

/** The update mark of `appId` under the tab title `title`, or null without an update (tracked). */
export function appUpdateMark(appId: string, title: string): AppUpdateMark | null {
  if (!marketplaceAppUpdateById(appId)) return null;
  return { title: "有可用更新，右键菜单可更新到新版本", label: `${title} 有可用更新` };
}
