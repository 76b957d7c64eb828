// The user's prompt templates live in the engine as its slash commands. Once per page load the
// templates an older client kept in local storage are uploaded, then the list is read; neither
// step ever blocks the composer, and a failed read leaves the list empty.
import { createSignal } from "solid-js";
import { readStoredJson, readStoredString, removeStoredKey, writeStoredString } from "../../../foundation/bridge/storage";
import { agentApi } from "../../../foundation/engine";
import { getCurrentWorkspace } from "../../../foundation/engine/workspace";
import { commandsKey } from "../../session/viewMemory";
import { engineCommandsOf, type EngineCommand, type SlashTemplate } from "./slashEntries";

export const LEGACY_TEMPLATES_KEY = "zuvi:prompt-templates";
export const LEGACY_MIGRATED_KEY = "zuvi:prompt-templates-file-migrated";

/** Uploads the legacy templates once; the flag is set even when single uploads fail. */
export async function migrateLegacyTemplates(): Promise<void> {
  if (readStoredString(LEGACY_MIGRATED_KEY) === "true") return;
  const stored = readStoredJson<unknown>(LEGACY_TEMPLATES_KEY);
  const legacy = (Array.isArray(stored) ? stored : []).filter(
    (item): item is { name: string; content: string; title?: unknown } =>
      !!item && typeof item === "object" && typeof (item as { name?: unknown }).name === "string" &&
      typeof (item as { content?: unknown }).content === "string",
  );
  for (const template of legacy) {
    try {
      await agentApi.putSlashCommand!(template.name, { description: typeof template.title === "string" ? template.title : "", content: template.content });
    } catch {
      // One failed upload must not stop the others.
    }
  }
  writeStoredString(LEGACY_MIGRATED_KEY, "true");
  if (legacy.length > 0) removeStoredKey(LEGACY_TEMPLATES_KEY);
}

/** The engine's non-managed slash commands as templates. */
export function templatesOfCommands(answer: unknown): SlashTemplate[] {
  const commands = (answer as { commands?: unknown } | null)?.commands;
  if (!Array.isArray(commands)) return [];
  const templates: SlashTemplate[] = [];
  for (const command of commands) {
    if (!command || typeof command !== "object") continue;
    const { name, description, managed } = command as Record<string, unknown>;
    if (typeof name !== "string" || !name || managed === true) continue;
    templates.push({ name, title: typeof description === "string" && description ? description : name });
  }
  return templates;
}

const [userTemplates, setUserTemplates] = createSignal<SlashTemplate[]>([]);
let loading: Promise<void> | null = null;

/** The user's templates, loaded on first use for the rest of the page's life. */
export function useUserTemplates(): () => SlashTemplate[] {
  loading ??= (async () => {
    try {
      await migrateLegacyTemplates();
    } catch {
      // Storage trouble leaves the legacy list where it is.
    }
    try {
      setUserTemplates(templatesOfCommands(await agentApi.slashCommands!()));
    } catch {
      setUserTemplates([]);
    }
  })();
  return userTemplates;
}

/** Forgets the page's loaded templates, as a new page load would. */
export function resetUserTemplatesForTests(): void {
  loading = null;
  setUserTemplates([]);
}

/** The engine commands last announced for the current workspace (the home composer's list). */
export function cachedEngineCommands(workspace: string | null = getCurrentWorkspace()): EngineCommand[] {
  return engineCommandsOf(readStoredJson(commandsKey(workspace)));
}
