// A provider category's name for people; an unknown category is shown as it is written.
import { translate, type MessageKey } from "../../foundation/i18n";
import { keySegment } from "../../foundation/i18n/keySegment";

const KNOWN = new Set([
  "text-text", "text-image", "image-text", "image-image", "text-audio", "audio-text", "text-video", "video-video",
  "video-text", "image-video", "audio-video", "text-3d", "3d-text", "3d-3d", "image-3d", "embedding",
]);

export function categoryName(category: string): string {
  return KNOWN.has(category) ? translate(`apps.providers.category.${keySegment(category)}` as MessageKey) : category;
}
