// The favourites panel's category chips and the words that select an app for each; an app's
// text is everything a user may recognise it by: name, id, description and tags.
import { ALL_CATEGORY } from "../favorites/operations";
import type { CatalogueEntry } from "./catalogue";

export const FAVORITE_CATEGORIES: ReadonlyArray<{ name: string; pattern: RegExp | null }> = [
  { name: ALL_CATEGORY, pattern: null },
  { name: "效率", pattern: /效率|办公|笔记|待办|note|task|office|productivity/i },
  { name: "工具", pattern: /工具|系统|tool|util|log/i },
  { name: "创意", pattern: /创意|设计|图|视频|音|art|image|video|music|design/i },
  { name: "AI Agent", pattern: /agent|ai|智能体|助手/i },
];

export function entryText(entry: CatalogueEntry): string {
  const tags = Array.isArray(entry.tags) ? entry.tags.filter((tag) => typeof tag === "string") : [];
  return [entry.name, entry.id, entry.description ?? "", ...tags].join(" ");
}

/** Whether the entry is listed under the search text and the category (an unknown category
 * lists everything, like "全部"). */
export function matchesFavoriteFilter(entry: CatalogueEntry, search: string, category: string): boolean {
  const text = entryText(entry).toLowerCase();
  const needle = search.trim().toLowerCase();
  if (needle && !text.includes(needle)) return false;
  const pattern = FAVORITE_CATEGORIES.find((candidate) => candidate.name === category)?.pattern;
  return !pattern || pattern.test(text);
}
