// What a file is, judged by its name: the kind and type an upload announces, and how an
// attachment can be previewed. Names decide because dropped and picked files often lack a type.

export type FriendFileKind = "image" | "video" | "file";
export type FriendPreviewKind = "image" | "video" | "audio" | "html" | "ppt" | "other";

const UPLOAD_TYPES: Readonly<Record<string, readonly [FriendFileKind, string]>> = {
  png: ["image", "image/png"],
  jpg: ["image", "image/jpeg"],
  jpeg: ["image", "image/jpeg"],
  gif: ["image", "image/gif"],
  webp: ["image", "image/webp"],
  avif: ["image", "image/avif"],
  mp4: ["video", "video/mp4"],
  webm: ["video", "video/webm"],
  mov: ["video", "video/quicktime"],
};

/** The extensions the media button offers (images, video and audio). */
export const MEDIA_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "avif", "mp4", "webm", "mov", "mp3", "wav", "m4a", "ogg", "aac", "flac", "opus"] as const;
export const MEDIA_FILTER_NAME = "Images / Video / Audio";

/** The lower-case extension of a file name, "" when it has none. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 || dot === name.length - 1 ? "" : name.slice(dot + 1).toLowerCase();
}

export function uploadKindOf(name: string): { kind: FriendFileKind; mime: string } {
  const known = UPLOAD_TYPES[extensionOf(name)];
  return known ? { kind: known[0], mime: known[1] } : { kind: "file", mime: "application/octet-stream" };
}

const IMAGE = new Set(["png", "jpg", "jpeg", "gif", "webp", "avif", "bmp", "svg", "ico"]);
const VIDEO = new Set(["mp4", "webm", "mov", "m4v", "ogv", "mkv"]);
const AUDIO = new Set(["mp3", "wav", "ogg", "m4a", "aac", "flac", "opus", "weba"]);

export function previewKindOf(attachment: { name?: string; kind?: string; mime?: string }): FriendPreviewKind {
  const extension = extensionOf(attachment.name ?? "");
  const mime = (attachment.mime ?? "").toLowerCase();
  if (IMAGE.has(extension) || attachment.kind === "image" || mime.startsWith("image/")) return "image";
  if (VIDEO.has(extension) || attachment.kind === "video" || mime.startsWith("video/")) return "video";
  if (AUDIO.has(extension) || mime.startsWith("audio/")) return "audio";
  if (extension === "html" || extension === "htm" || mime === "text/html") return "html";
  if (extension === "pptx" || extension === "ppt") return "ppt";
  return "other";
}

/** The page chooser's accept list for the media button: the same extensions as the dialog. */
export const MEDIA_ACCEPT = MEDIA_EXTENSIONS.map((extension) => `.${extension}`).join(",");
