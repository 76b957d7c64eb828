// The file requests of one app frame: "zuvi:fs:dialog", "zuvi:fs:read" and "zuvi:fs:write", served
// by the shell's file commands. The dialog is open to every app (the user chooses, and the title
// names the app); reading and writing need the manifest's permission and a path the user gave
// this frame, by a pick or by consenting when asked. Outside the shell the answers carry null.
import { DESKTOP_COMMANDS, invokeDesktop, isDesktopRuntime } from "../../foundation/bridge";
import type { InstalledApp } from "../api/installed";
import type { Json } from "../api/request";
import { askFileAccess, type FileAccessAsk, type FileAccessQuestion } from "./FileAccessPrompt";
import { createFileGrants, hostPathStyle, manifestAllows, normaliseAbsolutePath, type FileOperation, type PathStyle } from "./fileAccess";

export const FS_PERMISSION_DENIED = "fs_permission_denied";
export const FS_PATH_DENIED = "fs_path_denied";

export interface FileRequestDeps {
  invoke(command: string, args: Json): Promise<unknown> | null;
  hasShell(): boolean;
  askFileAccess(question: FileAccessQuestion): FileAccessAsk;
  pathStyle: PathStyle;
}

const defaultDeps = (): FileRequestDeps => ({
  invoke: (command, args) => invokeDesktop(command as (typeof DESKTOP_COMMANDS)[keyof typeof DESKTOP_COMMANDS], args),
  hasShell: isDesktopRuntime,
  askFileAccess,
  pathStyle: hostPathStyle(),
});

/** The shell rejects with a plain text; anything thrown gives its message. */
export function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

const appNameOf = (app: InstalledApp) => app.manifest?.name || app.manifest?.id || "";

/** `app` answers the frame's current record (its permissions may change with an update). */
export function createFileRequests(app: () => InstalledApp, overrides: Partial<FileRequestDeps> = {}) {
  const deps = { ...defaultDeps(), ...overrides };
  const grants = createFileGrants(deps.pathStyle);
  // One question to the user per frame at a time: an app cannot stack up dialogs.
  let asking: FileAccessAsk | null = null;
  let disposed = false;

  async function dialog(data: Json): Promise<Json> {
    const title = typeof data.title === "string" && data.title.trim() ? `${appNameOf(app())} — ${data.title}` : appNameOf(app());
    const pending = deps.invoke(DESKTOP_COMMANDS.desktopFsDialog, { mode: data.mode, title, defaultPath: data.defaultPath, filters: data.filters });
    if (!pending) return { path: null };
    const path = await pending;
    if (typeof path === "string") grants.recordPick(data.mode, path);
    return { path: typeof path === "string" ? path : null };
  }

  /** The normalised path the operation may use, or the error to answer. */
  async function permittedPath(operation: FileOperation, path: unknown): Promise<{ path: string } | { error: string } | null> {
    if (!manifestAllows(app().manifest, operation)) return { error: FS_PERMISSION_DENIED };
    const normal = normaliseAbsolutePath(path, deps.pathStyle);
    if (normal === null) return { error: FS_PATH_DENIED };
    if (!deps.hasShell()) return null;
    if (grants.allows(normal, operation)) return { path: normal };
    if (asking) return { error: FS_PATH_DENIED };
    const ask = deps.askFileAccess({ appName: appNameOf(app()), operation, path: normal });
    asking = ask;
    const allowed = await ask.answer.finally(() => {
      if (asking === ask) asking = null;
    });
    if (!allowed || disposed) return { error: FS_PATH_DENIED };
    grants.grantFile(normal, operation);
    return { path: normal };
  }

  async function transfer(operation: FileOperation, data: Json, field: "result" | "size"): Promise<Json> {
    const permitted = await permittedPath(operation, data.path);
    if (permitted === null) return { [field]: null };
    if ("error" in permitted) return permitted;
    const pending =
      operation === "read"
        ? deps.invoke(DESKTOP_COMMANDS.desktopFsReadFile, { path: permitted.path })
        : deps.invoke(DESKTOP_COMMANDS.desktopFsWriteFile, { path: permitted.path, contentBase64: data.contentBase64 });
    return { [field]: pending ? await pending : null };
  }

  return {
    /** Serves one request; resolves to the answer's fields besides `type` and `requestId`. */
    async handle(type: string, data: Json): Promise<Json> {
      try {
        if (type === "zuvi:fs:dialog") return await dialog(data);
        if (type === "zuvi:fs:read") return await transfer("read", data, "result");
        return await transfer("write", data, "size");
      } catch (error) {
        return { error: failureText(error) };
      }
    },
    dispose(): void {
      disposed = true;
      asking?.withdraw();
    },
  };
}

export type FileRequests = ReturnType<typeof createFileRequests>;
