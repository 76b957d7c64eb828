// When two prompt requests are the same request: a second send of it joins or retries the first
// instead of starting a new submission.
import type { PromptAttachment, PromptRequest } from "./types";

const sameAttachment = (a: PromptAttachment, b: PromptAttachment): boolean =>
  a.mime === b.mime && (a.name ?? "") === (b.name ?? "") && a.url === b.url && a.size === b.size && a.sourcePath === b.sourcePath;

export function isSameRequest(a: PromptRequest, b: PromptRequest): boolean {
  return (
    a.text === b.text &&
    a.purpose === b.purpose &&
    a.thinkingLevel === b.thinkingLevel &&
    a.workspace === b.workspace &&
    (a.model?.providerId ?? null) === (b.model?.providerId ?? null) &&
    (a.model?.modelId ?? null) === (b.model?.modelId ?? null) &&
    a.attachments.length === b.attachments.length &&
    a.attachments.every((attachment, index) => sameAttachment(attachment, b.attachments[index]!))
  );
}
