// The shared update state, read by the notice, the account row's badge and the about section.
import { createSignal } from "solid-js";
import { readStoredString, writeStoredString } from "../../foundation/bridge";
import type { DesktopUpdateInfo, DesktopUpdateStatus } from "./updateClient";

export const AUTO_DOWNLOAD_KEY = "zuvi:desktop-update:auto-download";
export const SKIPPED_VERSION_KEY = "zuvi:desktop-update:skipped-version";

const IDLE: DesktopUpdateStatus = { status: "idle", pending: false };

const [availableUpdate, setAvailableUpdate] = createSignal<DesktopUpdateInfo | null>(null);
const [updateBusy, setUpdateBusy] = createSignal(false);
const [updateProgressPercent, setUpdateProgressPercent] = createSignal<number | undefined>(undefined);
const [updateStatus, setStoredStatus] = createSignal<DesktopUpdateStatus>(IDLE);

export { availableUpdate, setAvailableUpdate, updateBusy, setUpdateBusy, updateProgressPercent, setUpdateProgressPercent, updateStatus };

/** Stores a status record; an error that kept its download is still ready to install. */
export function setUpdateStatus(status: DesktopUpdateStatus): void {
  setStoredStatus(status.status === "error" && status.pending ? { ...status, status: "readyToInstall" } : status);
}

export function resetUpdateStore(): void {
  setAvailableUpdate(null);
  setUpdateBusy(false);
  setUpdateProgressPercent(undefined);
  setStoredStatus(IDLE);
}

/** Off when unset or unreadable. */
export function autoDownloadEnabled(): boolean {
  return readStoredString(AUTO_DOWNLOAD_KEY) === "1";
}

export function setAutoDownloadEnabled(on: boolean): void {
  writeStoredString(AUTO_DOWNLOAD_KEY, on ? "1" : "0");
}

export function rememberSkippedVersion(version: string): void {
  writeStoredString(SKIPPED_VERSION_KEY, version);
}
