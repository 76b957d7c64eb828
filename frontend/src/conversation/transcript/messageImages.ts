// The Markdown image hooks of one message part: references resolve through the store's image
// scope, unknown ones are looked up once.
import type { MarkdownViewProps } from "../markdown/MarkdownView";
import { findScopedImage } from "../images/scopes";
import type { SessionRuntimeStore } from "../session/sessionRuntimeStore";

export function messageImageHooks(store: SessionRuntimeStore, messageId: string, partId?: string): Pick<MarkdownViewProps, "resolveImage" | "loadImage"> {
  const workspace = () => {
    const value = store.meta()?.workspace;
    return typeof value === "string" ? value : null;
  };
  return {
    resolveImage: (href) => findScopedImage(store.imageScope(messageId, partId), href, workspace()),
    loadImage: (href) => store.loadImageReference(messageId, partId, href),
  };
}
