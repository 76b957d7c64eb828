import type { JSX } from "solid-js";
import { translate } from "../i18n/translate";
import { Button } from "./Button";
import { ModalDialog } from "./ModalDialog";

export interface ConfirmDialogProps {
  title: string;
  message: JSX.Element;
  messageClass?: string;
  confirmLabel: string;
  onConfirm: () => void;
  onClose: () => void;
  overlayClass?: string;
}

export function ConfirmDialog(props: ConfirmDialogProps): JSX.Element {
  return (
    <ModalDialog label={props.title} onClose={props.onClose} overlayClass={props.overlayClass}>
      <h2 class="text-sm font-medium">{props.title}</h2>
      <p class={props.messageClass ?? "text-xs leading-relaxed text-muted"}>{props.message}</p>
      <div class="flex justify-end gap-2">
        <Button variant="ghost" onClick={() => props.onClose()}>
          {translate("common.cancel")}
        </Button>
        <Button
          variant="danger"
          onClick={() => {
            props.onConfirm();
            props.onClose();
          }}
        >
          {props.confirmLabel}
        </Button>
      </div>
    </ModalDialog>
  );
}
