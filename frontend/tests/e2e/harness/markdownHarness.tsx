// The Markdown renderer in the test bed: one reply whose text the test sets (or streams), with a
// workspace for relative paths and the toasts it shows.
import { createSignal } from "solid-js";
import type { LocalImageContext } from "../../../src/conversation/markdown/embeds";
import { MarkdownView } from "../../../src/conversation/markdown/MarkdownView";
import { putSetting } from "../../../src/foundation/settings/store";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";
import { conversation } from "./conversationHarness";

const [source, setSource] = createSignal("");
const [localImage, setLocalImage] = createSignal<LocalImageContext | undefined>();

export const MARKDOWN_WORKSPACE = "/work/登录页";

conversation.registerView("markdown", () => (
  <div class="min-h-screen bg-canvas p-6 text-fg" data-testid="markdown-host">
    <div class="max-w-[680px]">
      <MarkdownView source={source()} resolvePath={(path) => `${MARKDOWN_WORKSPACE}/${path}`} localImage={localImage()} />
    </div>
    <ToastHost />
  </div>
));

export const markdown = {
  setSource,
  /** The message the reply belongs to, for previews of local images (none: no previews). */
  setLocalImage,
  /** Appends text in steps, as a streamed reply grows. */
  append(text: string): void {
    setSource((current) => current + text);
  },
  putSetting: (path: string, value: unknown) => putSetting(path, value).then(() => undefined),
};
