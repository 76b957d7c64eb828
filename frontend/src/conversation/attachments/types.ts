// The attachment of a prompt, as the composers, the transcript and submission share it: the
// foundation's attachment record (a data URL for an inline image, empty for an uploaded file;
// `stagingRef` and `assetId` once the engine holds the file). A missing name reads as empty.
export type { Attachment as PromptAttachment } from "../../foundation/attachments";
