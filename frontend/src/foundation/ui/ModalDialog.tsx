import { onCleanup, onMount, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import { registerOverlayArea } from "./overlayAreas";

export interface ModalDialogProps {
  onClose: () => void;
  /** The dialog's accessible name. */
  label: string;
  /** "alertdialog" for a dialog that reports a problem the user must act on. */
  role?: "dialog" | "alertdialog";
  /** Width classes of the panel (320 px by default). */
  widthClass?: string;
  overlayClass?: string;
  /** Stacking order of the overlay (900 by default); a check that must sit above other dialogs raises it. */
  zIndex?: number;
  /** Focus options, all off by default: where the focus starts when the dialog opens, Tab and
   * Shift+Tab kept among the dialog's enabled visible controls, and the focus handed back on close
   * to the element that had it before. */
  initialFocus?: () => HTMLElement | null | undefined;
  trapFocus?: boolean;
  restoreFocus?: boolean;
  children: JSX.Element;
}

// Open dialogs, oldest first: keys go to the topmost only, so Escape closes one layer at a time.
const openDialogs: object[] = [];

const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])';

function focusableIn(section: HTMLElement): HTMLElement[] {
  return [...section.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => !(element as HTMLButtonElement).disabled && element.getClientRects().length > 0,
  );
}

function cycleFocus(section: HTMLElement, event: KeyboardEvent): void {
  const controls = focusableIn(section);
  if (!controls.length) return event.preventDefault();
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const next = event.shiftKey ? (at <= 0 ? controls.length - 1 : at - 1) : at === -1 || at === controls.length - 1 ? 0 : at + 1;
  event.preventDefault();
  controls[next]!.focus();
}

/** A modal frame over the whole window; Escape or a click on the overlay itself closes it. */
export function ModalDialog(props: ModalDialogProps): JSX.Element {
  let section: HTMLElement | undefined;
  const layer = {};
  const opener = props.restoreFocus && document.activeElement instanceof HTMLElement ? document.activeElement : null;

  onMount(() => {
    openDialogs.push(layer);
    const onKeyDown = (event: KeyboardEvent) => {
      if (openDialogs[openDialogs.length - 1] !== layer) return;
      if (event.key === "Escape") props.onClose();
      else if (event.key === "Tab" && props.trapFocus && section) cycleFocus(section, event);
    };
    document.addEventListener("keydown", onKeyDown);
    const unregister = registerOverlayArea(() => section?.getBoundingClientRect() ?? null);
    const first = props.initialFocus?.();
    if (first) queueMicrotask(() => first.focus());
    onCleanup(() => {
      openDialogs.splice(openDialogs.indexOf(layer), 1);
      document.removeEventListener("keydown", onKeyDown);
      unregister();
      if (opener?.isConnected) opener.focus();
    });
  });

  return (
    <Portal mount={document.body}>
      <div
        class={`tovu-agent tovu-menu-neutral fixed inset-0 z-[900] flex items-center justify-center ${props.overlayClass ?? ""}`}
        data-testid="zuvi-dialog-overlay"
        // The workspace's own `.tovu-agent` rule (position and background) outranks utility classes.
        style={{ position: "fixed", ...(props.zIndex !== undefined ? { "z-index": String(props.zIndex) } : {}), background: "color-mix(in srgb, var(--ma-base) 70%, transparent)" }}
        onClick={(event) => {
          if (event.target === event.currentTarget) props.onClose();
        }}
      >
        <div class="tovu-dialog-zoom">
          <section
            ref={section}
            role={props.role ?? "dialog"}
            aria-modal="true"
            aria-label={props.label}
            class={`flex ${props.widthClass ?? "w-[320px]"} flex-col gap-3 rounded-[calc(var(--ma-radius,8px)+4px)] bg-elevated p-4 text-fg shadow-2xl ring-1 ring-white/5`}
          >
            {props.children}
          </section>
        </div>
      </div>
    </Portal>
  );
}
