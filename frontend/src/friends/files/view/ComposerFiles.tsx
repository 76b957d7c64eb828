// The file composer's part of the message composer: the chosen files with their progress and a
// remove button, the refusal or failure text, and the file, media and voice-note buttons.
import ImageIcon from "lucide-solid/icons/image";
import Paperclip from "lucide-solid/icons/paperclip";
import { For, Show } from "solid-js";
import { currentLanguage } from "../../../foundation/i18n";
import type { FileCompose } from "../fileCompose";
import { fileText, formatBytes, type FileTextKey } from "../fileTexts";
import { VoiceNoteButton } from "./VoiceNoteButton";

export function ComposerFileList(props: { files: FileCompose }) {
  const t = (key: FileTextKey) => fileText(currentLanguage(), key);
  return (
    <>
      <Show when={props.files.chosen().length}>
        <ul class="fc-chosen" aria-label={t("file")}>
          <For each={props.files.chosen()}>
            {(file) => (
              <li class="fc-chosen-file" data-state={file.state} data-key={file.key}>
                <span class="fc-chosen-name" title={file.name}>{file.name}</span>
                <span class="fc-chosen-size">{formatBytes(file.size)}</span>
                <span class="fc-chosen-state">
                  {file.state === "failed" ? t((file.error as FileTextKey | undefined) ?? "failedHint") : t(file.state as FileTextKey)}
                  <Show when={file.state === "hashing" || file.state === "uploading"}> {Math.round(file.progress * 100)}%</Show>
                </span>
                <Show when={file.state === "hashing" || file.state === "uploading"}>
                  <progress class="fc-chosen-progress" max="1" value={file.progress} />
                </Show>
                <button type="button" class="fc-link" aria-label={`${t("remove")} ${file.name}`} onClick={() => props.files.remove(file.key)}>
                  ×
                </button>
              </li>
            )}
          </For>
        </ul>
      </Show>
      <Show when={props.files.error()}>{(text) => <p class="fc-file-error" role="alert">{text()}</p>}</Show>
    </>
  );
}

export function ComposerFileButtons(props: { files: FileCompose; disabled: boolean; notify: (text: string) => void }) {
  const t = (key: FileTextKey) => fileText(currentLanguage(), key);
  return (
    <span class="fc-tools">
      <button type="button" class="fc-tool fc-tool-file" title={t("file")} aria-label={t("file")} disabled={props.disabled} onClick={() => void props.files.pick(false)}>
        <Paperclip size={16} />
      </button>
      <button type="button" class="fc-tool fc-tool-media" title={t("media")} aria-label={t("media")} disabled={props.disabled} onClick={() => void props.files.pick(true)}>
        <ImageIcon size={16} />
      </button>
      <VoiceNoteButton
        enabled={!props.disabled && props.files.allowed()}
        disabledTitle={props.files.allowed() ? undefined : fileText(currentLanguage(), props.files.reason())}
        add={(file) => void props.files.add([file])}
        notify={props.notify}
      />
    </span>
  );
}
