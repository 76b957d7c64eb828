// The file transfer's texts (the composer, the attachments and the storage panel) and the mapping
// from a failure's code to the text the user reads. Chinese for "zh" and "zh-…", else English.

const FILE_TEXTS = {
  locate: ["打开所在文件夹", "Show in folder"],
  openInFileBrowser: ["从文件浏览器打开", "Open in File Browser"],
  downloaded: ["已下载", "Downloaded"],
  cleared: ["本机缓存已清理", "Local cache cleared"],
  cacheInUse: ["此缓存仍用于发送，请先停止相关发送", "Still used by an outgoing transfer. Stop it first"],
  stopRequired: ["请确认停止并清理此传输", "Confirm stopping and clearing this transfer"],
  available: ["可供下载", "Available to download"],
  sourceMissing: ["发送方源文件不可用", "The sender file is unavailable"],
  permissionDenied: ["当前无权传输此文件", "File transfer is not allowed"],
  legacyPptHint: ["旧版 .ppt 暂不支持网页直览，可点击「从文件浏览器打开」查看", "Legacy .ppt cannot be previewed inline. Open it in File Browser."],
  emptyPptHint: ["未解析到幻灯片文本内容", "No slide text found"],
  hashing: ["校验中", "Checking"],
  uploading: ["准备中", "Preparing"],
  ready: ["已就绪", "Ready"],
  sending: ["传输中", "Sending"],
  receiving: ["接收中", "Receiving"],
  waiting: ["等待直连", "Waiting for direct connection"],
  queued: ["等待传输", "Waiting to send"],
  paused: ["传输暂停", "Paused"],
  failed: ["未完成", "Incomplete"],
  cancelled: ["已停止", "Stopped"],
  saved: ["已保存", "Saved"],
  unshared: ["对方尚未共享附件接收权限", "The owner has not shared attachment access"],
  unavailable: ["文件传输暂不可用", "File transfer is unavailable"],
  tooLarge: ["每个文件最多 {limit} GiB", "Maximum file size is {limit} GiB"],
  tooMany: ["每条消息最多 8 个文件", "Up to 8 files per message"],
  sourceChanged: ["文件已变化，请重新选择", "The file changed. Select it again"],
  missing: ["文件尚未就绪", "File is not ready"],
  saveFirst: ["文件较大，请另存为后查看", "Save this large file to view it"],
  failedHint: ["文件操作未完成，请重试", "File action failed. Please retry"],
  diskFull: ["本机存储空间不足", "Not enough local disk space"],
  quota: ["本机附件存储已满", "Local attachment storage is full"],
  reply: ["回复暂不支持附件", "Attachments are not available in replies yet"],
  remoteQuota: ["对方附件缓存已满，请对方在好友「本机存储」清理后重试", "The recipient's attachment cache is full. Ask them to clear it under Friend Storage, then retry"],
  pending: ["等待中", "Pending"],
  prepared: ["已准备", "Prepared"],
  download: ["下载", "Download"],
  downloadAndPreview: ["下载并预览", "Download and preview"],
  playVideo: ["播放视频", "Play video"],
  fullscreen: ["全屏", "Full screen"],
  zoomIn: ["放大", "Zoom in"],
  zoomReset: ["还原", "Reset zoom"],
  videoTag: ["视频", "Video"],
  file: ["文件", "File"],
  media: ["图片 / 视频 / 音频", "Images / video / audio"],
  audio: ["音频", "Audio"],
  htmlPreview: ["网页预览", "Web page preview"],
  pptPreview: ["幻灯片预览", "Slide preview"],
  slides: ["{limit} 张幻灯片", "{limit} slides"],
  prevSlide: ["上一张", "Previous slide"],
  nextSlide: ["下一张", "Next slide"],
  expandPreview: ["展开预览", "Expand preview"],
  choose: ["选择文件", "Choose a file"],
  save: ["另存为", "Save as"],
  preview: ["预览", "Preview"],
  close: ["关闭", "Close"],
  remove: ["移除", "Remove"],
  retry: ["重试", "Retry"],
  cancel: ["停止", "Stop"],
  deviceOnly: ["仅本机", "This device only"],
  processing: ["处理中", "Processing"],
  clipboard: ["剪贴板文件", "Clipboard file"],
  copyOnly: ["仅复制", "Copy only"],
  sendTask: ["发送任务", "Send task"],
} as const satisfies Record<string, readonly [string, string]>;

export type FileTextKey = keyof typeof FILE_TEXTS;

const isChinese = (language: string) => language === "zh" || language.startsWith("zh-");

/** A file text in `language` with {limit} filled (10 unless given). */
export function fileText(language: string, key: FileTextKey, limit: number | string = 10): string {
  return FILE_TEXTS[key][isChinese(language) ? 0 : 1].replaceAll("{limit}", String(limit));
}

const codeOf = (error: unknown): string => {
  if (typeof error === "string") return error;
  if (error && typeof error === "object") {
    const { code, message } = error as { code?: unknown; message?: unknown };
    if (typeof code === "string") return code;
    if (typeof message === "string") return message;
  }
  return "";
};

/** The file text for a failure; the first matching rule wins. */
export function fileErrorTextKey(error: unknown): FileTextKey {
  const code = codeOf(error);
  if (code === "friend_attachment_cleared") return "cleared";
  if (code === "friend_attachment_cache_in_use") return "cacheInUse";
  if (code === "friend_attachment_stop_required") return "stopRequired";
  if (code.includes("cancelled")) return "cancelled";
  if (code.includes("too_large")) return code.includes("preview") ? "saveFirst" : "tooLarge";
  if (code.includes("source_changed")) return "sourceChanged";
  if (code.includes("source_missing") || code.includes("source_unavailable")) return "sourceMissing";
  if (code.includes("denied") || code.includes("permission_changed")) return "permissionDenied";
  if (code.includes("not_shared")) return "unshared";
  if (code === "friend_direct_quota") return "remoteQuota";
  if (code.includes("quota") || code.includes("outbox_full")) return "quota";
  if (code.includes("disk_full")) return "diskFull";
  if (code.includes("incomplete") || code.includes("not_found")) return "missing";
  return "failedHint";
}

const STORAGE_TEXTS = {
  title: ["本机存储", "Local storage"],
  refresh: ["刷新", "Refresh"],
  files: ["附件缓存", "Attachment cache"],
  partial: ["未完成", "Incomplete"],
  metadata: ["附件索引", "Attachment index"],
  free: ["磁盘可用", "Disk available"],
  received: ["收到的附件", "Received files"],
  selected: ["发送准备缓存", "Prepared uploads"],
  empty: ["暂无附件缓存", "No cached attachments"],
  clear: ["清理", "Clear"],
  stop: ["停止并清理", "Stop and clear"],
  cancel: ["取消", "Cancel"],
  confirm: ["只删除这台机器的缓存，聊天文字和另存的文件会保留。", "Remove this local cached copy? Messages and files saved elsewhere stay."],
  partialConfirm: ["停止接收并清理这份副本？后续需重新下载或请对方重新发送。", "Stop receiving and clear this copy? Download again or ask the sender to resend it."],
  protected: ["用于发送，请先停止相关发送", "In use by an outgoing transfer. Stop it first"],
  loading: ["正在读取本机存储…", "Reading local storage…"],
  unavailable: ["本机存储管理暂不可用，请更新客户端后重试。", "Local storage management is unavailable. Update the client and retry."],
  hint: ["清理仅影响本机附件缓存。聊天记录长期保留。", "Clearing affects this device’s attachment cache. Chat history stays."],
  clearing: ["清理未完成，可重试", "Cleanup incomplete; retry available"],
} as const satisfies Record<string, readonly [string, string]>;

export type StorageTextKey = keyof typeof STORAGE_TEXTS;

export function storageText(language: string, key: StorageTextKey): string {
  return STORAGE_TEXTS[key][isChinese(language) ? 0 : 1];
}

const KIB = 1024;

/** Bytes below 1 KiB, then KiB and MiB with one decimal, GiB with two. */
export function formatBytes(bytes: number): string {
  const value = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  if (value < KIB) return `${Math.round(value)} B`;
  if (value < KIB ** 2) return `${(value / KIB).toFixed(1)} KiB`;
  if (value < KIB ** 3) return `${(value / KIB ** 2).toFixed(1)} MiB`;
  return `${(value / KIB ** 3).toFixed(2)} GiB`;
}
