// Dependencies of installed apps: a client with its small reactive store. A failure sets the
// error text and shows the error toast flag for 3 seconds; the operation then yields [] or null.
import { createStore } from "solid-js/store";
import { appsFetch, errorMessage, isObject, readAnswer, type Json } from "./request";
import { isValidPluginId } from "../../foundation/daemon";

export interface DepsState {
  installingPluginId: string | null;
  lastError: string | null;
  lastInstalledPluginId: string | null;
  showErrorToast: boolean;
  isLoading: boolean;
}

const TOAST_MS = 3_000;

export function createDepsClient(timers: { set: (run: () => void, ms: number) => unknown } = { set: (run, ms) => setTimeout(run, ms) }) {
  const [state, setState] = createStore<DepsState>({
    installingPluginId: null,
    lastError: null,
    lastInstalledPluginId: null,
    showErrorToast: false,
    isLoading: false,
  });

  async function call(path: string, json?: unknown): Promise<Json> {
    const response = await appsFetch(path, json === undefined ? {} : { json });
    if (!response.ok) throw new Error(`Request failed (${response.status}): ${(await response.text().catch(() => "")).slice(0, 200)}`);
    const answer = await readAnswer(response);
    return isObject(answer) ? answer : {};
  }

  function fail(error: unknown): void {
    setState({ lastError: errorMessage(error), showErrorToast: true });
    timers.set(() => setState("showErrorToast", false), TOAST_MS);
  }

  async function run<T>(work: () => Promise<T>, fallback: T): Promise<T> {
    try {
      return await work();
    } catch (error) {
      fail(error);
      return fallback;
    }
  }

  const dataOf = (answer: Json) => answer.data;
  const invalid = (pluginId: string) => {
    if (!isValidPluginId(pluginId)) throw new Error("Invalid application id");
  };

  return {
    state,
    async listPlugins(): Promise<unknown[]> {
      setState("isLoading", true);
      try {
        return await run(async () => {
          const data = dataOf(await call("/ext/deps/list"));
          return isObject(data) && Array.isArray(data.plugins) ? data.plugins : [];
        }, []);
      } finally {
        setState("isLoading", false);
      }
    },
    async installPlugin(pluginId: string): Promise<Json | null> {
      setState("installingPluginId", pluginId);
      try {
        return await run(async () => {
          invalid(pluginId);
          const answer = await call("/ext/deps/install", { pluginId });
          if (answer.success !== true) throw new Error(`Failed to install deps for ${pluginId}`);
          setState("lastInstalledPluginId", pluginId);
          return answer;
        }, null);
      } finally {
        setState("installingPluginId", null);
      }
    },
    getStatus: () => run(async () => dataOf(await call("/ext/deps/status")) ?? null, null),
    checkPlugin: (pluginId: string) =>
      run(async () => {
        invalid(pluginId);
        return dataOf(await call(`/ext/deps/check?pluginId=${encodeURIComponent(pluginId)}`)) ?? null;
      }, null),
    getInfo: (pluginId?: string) =>
      run(async () => {
        if (pluginId !== undefined) invalid(pluginId);
        return dataOf(await call(`/ext/deps/info${pluginId !== undefined ? `?pluginId=${encodeURIComponent(pluginId)}` : ""}`)) ?? null;
      }, null),
    registerPlugin: (pluginDir: string) => run(() => call("/ext/deps/register", { pluginDir }), null),
    runDoctor: () => run(async () => dataOf(await call("/ext/deps/doctor")) ?? null, null),
  };
}

export type DepsClient = ReturnType<typeof createDepsClient>;
