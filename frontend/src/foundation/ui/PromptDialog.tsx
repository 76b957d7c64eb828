import { createSignal, onMount, type JSX } from "solid-js";
import { translate } from "../i18n/translate";
import { Button } from "./Button";
import { ModalDialog } from "./ModalDialog";

export interface PromptDialogProps {
  title: string;
  initial?: string;
  allowEmpty?: boolean;
  onSubmit: (text: string) => void;
  onClose: () => void;
  overlayClass?: string;
}

/** A one-line text input dialog; an empty text submits only when allowed. */
export function PromptDialog(props: PromptDialogProps): JSX.Element {
  let input: HTMLInputElement | undefined;
  const [text, setText] = createSignal(props.initial ?? "");
  const blocked = () => !props.allowEmpty && text().trim() === "";

  const submit = () => {
    if (blocked()) return;
    props.onSubmit(text().trim());
    props.onClose();
  };

  onMount(() => {
    input?.focus();
    input?.select();
  });

  return (
    <ModalDialog label={props.title} onClose={props.onClose} overlayClass={props.overlayClass}>
      <h2 class="text-sm font-medium">{props.title}</h2>
      <input
        ref={input}
        type="text"
        value={text()}
        onInput={(event) => setText(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key !== "Enter" || event.isComposing) return;
          event.preventDefault();
          submit();
        }}
        class="h-8 rounded-md bg-panel px-2 text-sm text-fg outline-none ring-1 ring-white/10 focus:ring-accent"
      />
      <div class="flex justify-end gap-2">
        <Button variant="ghost" onClick={() => props.onClose()}>
          {translate("common.cancel")}
        </Button>
        <Button variant="primary" disabled={blocked()} onClick={submit}>
          {translate("common.save")}
        </Button>
      </div>
    </ModalDialog>
  );
}
