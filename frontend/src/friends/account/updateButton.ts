// What the account row's update button says, from the shared update state.
import { translate } from "../../foundation/i18n";

export interface UpdateState {
  /** The shell's update status ("downloading", "installing", "readyToInstall", ...). */
  status: string;
  /** The version the status is about, when known. */
  version?: string | null;
  /** The download's percentage, when known. */
  percent?: number;
  /** The version of an update found but not yet downloaded. */
  availableVersion?: string | null;
}

export interface UpdateButtonView {
  label: string;
  title?: string;
  /** Clicking asks the update flow to go on; a running download or installation cannot be pressed. */
  disabled: boolean;
  next?: "install" | "download";
}

export function updateButtonView(state: UpdateState): UpdateButtonView | null {
  if (state.status === "downloading") {
    const percent = state.percent;
    return { label: typeof percent === "number" && Number.isFinite(percent) ? `${percent.toFixed(2)}%` : "…", disabled: true };
  }
  if (state.status === "installing") return { label: "安装中", disabled: true };
  if (state.status === "readyToInstall") return { label: "安装更新", title: `安装更新 ${state.version ?? ""}`.trimEnd(), disabled: false, next: "install" };
  if (state.availableVersion) return { label: translate("nav.updateTo", { version: state.availableVersion }), disabled: false, next: "download" };
  return null;
}
