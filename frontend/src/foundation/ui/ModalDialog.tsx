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
  children: JSX.Element;
}

/** A modal frame over the whole window; Escape or a click on the overlay itself closes it. */
export function ModalDialog(props: ModalDialogProps): JSX.Element {
  let section: HTMLElement | undefined;

  onMount(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") props.onClose();
    };
    document.addEventListener("keydown", onKeyDown);
    const unregister = registerOverlayArea(() => section?.getBoundingClientRect() ?? null);
    onCleanup(() => {
      document.removeEventListener("keydown", onKeyDown);
      unregister();
    });
  });

  return (
    <Portal mount={document.body}>
      <div
        class={`tovu-agent tovu-menu-neutral fixed inset-0 z-[900] flex items-center justify-center ${props.overlayClass ?? ""}`}
        data-testid="zuvi-dialog-overlay"
        // The workspace's own `.tovu-agent` rule (position and background) outranks utility classes.
        style={{ position: "fixed", background: "color-mix(in srgb, var(--ma-base) 70%, transparent)" }}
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
