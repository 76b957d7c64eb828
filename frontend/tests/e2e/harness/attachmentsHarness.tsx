// Views of attachment pictures for browser tests: pictures resolved through the asset URL cache,
// the attachment chips of a composer, and the window's image viewer with the file menu it opens.
import { createSignal, For } from "solid-js";
import {
  AttachmentChips,
  AttachmentImage,
  ImageLightbox,
  imageLightboxState,
  openImageLightbox,
  type PromptAttachment,
} from "../../../src/conversation/attachments";
import { FileLinkMenu } from "../../../src/conversation/links";
import { conversation } from "./conversationHarness";

export const attachments = { openImageLightbox, imageLightboxState };

conversation.registerView("attachmentImages", (props) => (
  <div class="min-h-screen bg-canvas p-6 text-fg">
    <div class="flex flex-wrap gap-3">
      <For each={props.attachments as PromptAttachment[]}>
        {(attachment) => (
          <div data-testid="attachment-image" class="h-24 w-36">
            <AttachmentImage attachment={attachment} class="h-24 w-36 rounded object-cover" interactive />
          </div>
        )}
      </For>
    </div>
    <ImageLightbox />
    <FileLinkMenu />
  </div>
));

conversation.registerView("attachmentChips", (props) => {
  const [list, setList] = createSignal(props.attachments as PromptAttachment[]);
  return (
    <div class="min-h-screen bg-canvas p-6 text-fg">
      <div class="w-[520px] rounded-lg bg-panel">
        <AttachmentChips
          attachments={list()}
          pending={(props.pending as number) ?? 0}
          visionUnsupported={props.visionUnsupported as boolean}
          remove={(index) => setList((items) => items.filter((_, i) => i !== index))}
        />
        <p class="px-3 py-3 text-sm text-muted">在这里输入消息…</p>
      </div>
      <ImageLightbox />
    </div>
  );
});
