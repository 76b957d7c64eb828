// One folder's sub-folders as the engine lists them, for the folder browsers of the pickers.
import { agentApi } from "./agentApi";

export interface FolderListing {
  path: string;
  /** The folder above, or null at the top. */
  parent: string | null;
  dirs: Array<{ name: string; path: string }>;
}

/** Lists `path`; a missing field of the answer reads as none (the asked path, no parent). */
export async function readFolderListing(path: string): Promise<FolderListing> {
  const answer = (await agentApi.listDirs!({ path })) as Partial<FolderListing> | null;
  return {
    path: typeof answer?.path === "string" ? answer.path : path,
    parent: typeof answer?.parent === "string" && answer.parent ? answer.parent : null,
    dirs: Array.isArray(answer?.dirs) ? answer.dirs : [],
  };
}
