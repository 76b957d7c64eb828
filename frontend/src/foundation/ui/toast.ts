// The window's toast list: at most four at a time, each living 3.2 s.
import { createSignal } from "solid-js";

export type ToastLevel = "info" | "success" | "warning" | "error";

export interface Toast {
  id: number;
  level: ToastLevel;
  text: string;
  onClick?: () => void;
}

export const TOAST_LIFETIME_MS = 3200;
export const TOAST_LIMIT = 4;

const [toasts, setToasts] = createSignal<readonly Toast[]>([]);
let nextId = 1;

export const toastList = toasts;

export function showToast(text: string, level: ToastLevel = "info", onClick?: () => void): number {
  const toast: Toast = { id: nextId++, level, text, ...(onClick ? { onClick } : {}) };
  setToasts((list) => [...list.slice(-(TOAST_LIMIT - 1)), toast]);
  setTimeout(() => dismissToast(toast.id), TOAST_LIFETIME_MS);
  return toast.id;
}

export function dismissToast(id: number): void {
  setToasts((list) => (list.some((toast) => toast.id === id) ? list.filter((toast) => toast.id !== id) : list));
}

/** Empties the list and restarts the numbering; for tests. */
export function resetToastsForTests(): void {
  setToasts([]);
  nextId = 1;
}
