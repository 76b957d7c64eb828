// `agentApi`: one method per engine operation. Path parameters come first, in the order of the
// path; then, for operations with a query, an object of query values; then the body arguments
// the operation takes; an options object {signal} may follow.
import { uploadPromptAttachment } from "../attachments/engineUpload";
import { agentBaseUrl } from "../bridge";
import { AgentApiError, parseErrorEnvelope } from "./errors";
import { AUX_OWNER } from "./ids";
import { AGENT_OPERATIONS, setOperationDecoder, type OperationParams } from "./operations";
import { agentFetch, callAgentOperation, requestAgentJson, type AgentRequestInit } from "./pipeline";
import { decodeSessionList } from "./sessionList";
import { absoluteEngineUrl, isAssetId } from "./storedImages";
import { encodeWorkspaceHeader } from "./workspace";

setOperationDecoder("agentApi.listSessions", decodeSessionList);

type Method = (...args: any[]) => Promise<any>; // eslint-disable-line @typescript-eslint/no-explicit-any
interface SignalOption {
  signal?: AbortSignal;
}

// Operations whose body is the object the caller gives.
const GIVEN_OBJECT = new Set([
  "addAdditionalModel", "addApiKey", "addCustomProvider", "previewProviderModels", "putSettings", "putMemory",
  "putAuxConfig", "putModelRuntimeSettings", "putSlashCommand", "importMemoryBank", "defenderAdd", "defenderRevoke",
  "patchSession", "retryDep",
]);
// Operations that always send an empty object.
const EMPTY_OBJECT = new Set([
  "rotateCredential", "connectVuzadi", "disconnectVuzadi", "disconnectProvider", "startProviderOauth",
  "cancelProviderOauth", "refreshProviderModels", "reloadSkills", "fixDirectConnect",
]);
// Operations whose body is built from the arguments after the path parameters, key by key.
const KEYED_BODY: Record<string, readonly string[]> = {
  answerPermission: ["decision"],
  answerQuestion: ["answer"],
  branch: ["messageId"],
  restoreSnapshot: ["messageId"],
  setTodos: ["todos"],
  putToolGroupStyle: ["style"],
  setWorkspace: ["path"],
  applyAdditionalModelReference: ["modelId", "templateModelId"],
  removeAdditionalModel: ["modelId"],
  renameApiKey: ["label"],
  setProviderApiKey: ["apiKey"],
  submitProviderOauthCode: ["code"],
  setProviderModelSelected: ["modelId", "selected"],
  applyProviderThinkingRepair: ["fingerprint"],
  setExtensionEnabled: ["enabled"],
  setSkillEnabled: ["enabled"],
  installExtension: ["spec"],
  putMcp: ["servers"],
  importTheme: ["content"],
  createMemoryBank: ["id", "mission"],
  grantMemoryBank: ["user_id", "role"],
  putMemoryRecallSet: ["banks"],
  memorySearchUser: ["phone"],
  putMemoryBinding: ["bank"],
};

function pathNames(template: string): string[] {
  return [...template.matchAll(/\{(\w+)\}/g)].map((match) => match[1]!);
}

function signalInit(options: unknown): AgentRequestInit {
  const signal = (options as SignalOption | undefined)?.signal;
  return signal ? { signal } : {};
}

function generic(name: string): Method {
  const descriptor = AGENT_OPERATIONS.get(`agentApi.${name}`)!;
  const names = pathNames(descriptor.template);
  return (...args: unknown[]) => {
    const params: OperationParams = {};
    names.forEach((param, index) => (params[param] = args[index]));
    let rest = args.slice(names.length);
    if (descriptor.query.length > 0) {
      const query = rest[0];
      if (query && typeof query === "object") Object.assign(params, query);
      rest = rest.slice(1);
    }
    let json: unknown;
    const keys = KEYED_BODY[name];
    if (keys) {
      const body: Record<string, unknown> = {};
      keys.forEach((key, index) => {
        if (rest[index] !== undefined) body[key] = rest[index];
      });
      json = body;
      rest = rest.slice(keys.length);
    } else if (GIVEN_OBJECT.has(name)) {
      json = rest[0];
      rest = rest.slice(1);
    } else if (EMPTY_OBJECT.has(name)) {
      json = {};
    }
    return callAgentOperation(`agentApi.${name}`, params, { ...signalInit(rest[0]), json });
  };
}

const withTimeout = (ms: number, signal?: AbortSignal): AbortSignal =>
  signal ? AbortSignal.any([signal, AbortSignal.timeout(ms)]) : AbortSignal.timeout(ms);

interface ModelChangeOptions extends SignalOption {
  source?: string;
  operationId?: string;
}

const special: Record<string, Method> = {
  async health(options?: SignalOption) {
    const response = await fetch(`${agentBaseUrl()}/agent/health`, { cache: "no-store", ...signalInit(options) });
    if (!response.ok) {
      throw new AgentApiError(response.status, parseErrorEnvelope(response.status, await response.text().catch(() => "")));
    }
    return response.json();
  },
  async exportHtml(id: string) {
    const response = await agentFetch(`/agent/sessions/${encodeURIComponent(id)}/export`);
    if (!response.ok) {
      throw new AgentApiError(response.status, parseErrorEnvelope(response.status, await response.text().catch(() => "")));
    }
    return response.text();
  },
  async ttsSpeakStream({ text, voice, signal }: { text: string; voice?: string; signal?: AbortSignal }) {
    const response = await agentFetch("/agent/tts/stream", {
      method: "POST",
      body: JSON.stringify({ text, voice }),
      ...(signal ? { signal } : {}),
    });
    if (!response.ok) {
      throw new AgentApiError(response.status, parseErrorEnvelope(response.status, await response.text().catch(() => "")));
    }
    return response;
  },
  async getImageAssetUrl(assetId: string, options?: SignalOption) {
    if (!isAssetId(assetId)) throw new Error("image.asset_id_invalid");
    const answer = await callAgentOperation<{ url?: unknown }>("agentApi.getImageAssetUrl", {}, { ...signalInit(options), json: { assetId } });
    return typeof answer?.url === "string" ? { ...answer, url: absoluteEngineUrl(answer.url) } : answer;
  },
  async previewLocalImage(sessionId: string, path: string, options?: SignalOption) {
    const answer = await callAgentOperation<{ url?: unknown }>(
      "agentApi.previewLocalImage",
      { sessionId },
      { ...signalInit(options), json: { path } },
    );
    return typeof answer?.url === "string" ? { ...answer, url: absoluteEngineUrl(answer.url) } : answer;
  },
  createSession(title: string | undefined, options: SignalOption & Record<string, unknown> = {}) {
    const { signal, workspace, ...rest } = options;
    const body: Record<string, unknown> = {};
    if (title !== undefined) body.title = title;
    for (const key of ["model", "thinkingLevel", "clientRequestId", "prepared", "purpose"]) {
      if (rest[key] !== undefined) body[key] = rest[key];
    }
    const headers: Record<string, string> = {};
    if (typeof workspace === "string" && workspace) headers["X-Tovu-Workspace"] = encodeWorkspaceHeader(workspace);
    return callAgentOperation("agentApi.createSession", {}, { headers, json: body, ...(signal ? { signal } : {}) });
  },
  prompt(sessionId: string, body: Record<string, unknown>, options?: SignalOption) {
    return callAgentOperation("agentApi.prompt", { sessionId }, { ...signalInit(options), json: { ...body, projectionVersion: 1 } });
  },
  abort(sessionId: string, stopActionId?: string, afterStopActionId?: string, ownerEpoch?: number) {
    let json: Record<string, unknown> | undefined;
    if (stopActionId) {
      json = { stopActionId };
      if (afterStopActionId !== undefined) json.afterStopActionId = afterStopActionId;
      if (ownerEpoch !== undefined) json.ownerEpoch = ownerEpoch;
    }
    return callAgentOperation("agentApi.abort", { sessionId }, { signal: withTimeout(12_000), json });
  },
  compactSession(id: string, instructions: string, options?: SignalOption) {
    return callAgentOperation("agentApi.compactSession", { id }, { signal: withTimeout(150_000, options?.signal), json: { instructions } });
  },
  handoff(sessionId: string, instructions?: string, options?: SignalOption) {
    return callAgentOperation("agentApi.handoff", { sessionId }, { ...signalInit(options), json: instructions === undefined ? {} : { instructions } });
  },
  setSessionModel(id: string, model: Record<string, unknown>, options: ModelChangeOptions = {}) {
    const json = options.source ? { ...model, source: options.source, operationId: options.operationId } : { ...model };
    return callAgentOperation("agentApi.setSessionModel", { id }, { ...signalInit(options), json });
  },
  setSessionThinkingLevel(id: string, level: string, options: ModelChangeOptions = {}) {
    const json = options.source ? { level, source: options.source, operationId: options.operationId } : { level };
    return callAgentOperation("agentApi.setSessionThinkingLevel", { id }, { ...signalInit(options), json });
  },
  listPendingPermissions(options: SignalOption & { workspace?: string } = {}) {
    const headers: Record<string, string> = options.workspace ? { "X-Tovu-Workspace": encodeWorkspaceHeader(options.workspace) } : {};
    return callAgentOperation("agentApi.listPendingPermissions", {}, { ...signalInit(options), headers });
  },
  listPendingQuestions(options: SignalOption & { workspace?: string } = {}) {
    const headers: Record<string, string> = options.workspace ? { "X-Tovu-Workspace": encodeWorkspaceHeader(options.workspace) } : {};
    return callAgentOperation("agentApi.listPendingQuestions", {}, { ...signalInit(options), headers });
  },
  auxComplete({ signal, ownerScope, ...fields }: SignalOption & { ownerScope?: string } & Record<string, unknown>) {
    const owner = ownerScope ? `${AUX_OWNER}:${ownerScope}` : AUX_OWNER;
    return callAgentOperation("agentApi.auxComplete", {}, { ...(signal ? { signal } : {}), json: { ...fields, owner } });
  },
  patchWorkspaceMeta(path: string, fields: Record<string, unknown>, options?: SignalOption) {
    return callAgentOperation("agentApi.patchWorkspaceMeta", {}, { ...signalInit(options), json: { path, ...fields } });
  },
  refreshModels(options: SignalOption & { force?: boolean } = {}) {
    return callAgentOperation("agentApi.refreshModels", {}, { ...signalInit(options), json: { force: options.force === true } });
  },
  asrTranscribe(audio: Blob | ArrayBuffer | Uint8Array, options?: SignalOption) {
    return requestAgentJson("/agent/asr", {
      method: "POST",
      body: audio as BodyInit,
      headers: { "Content-Type": "audio/wav" },
      ...signalInit(options),
    });
  },
};

const api: Record<string, Method> = {};
for (const id of AGENT_OPERATIONS.keys()) {
  if (!id.startsWith("agentApi.")) continue;
  const name = id.slice("agentApi.".length);
  api[name] = special[name] ?? generic(name);
}

// Uploads one prompt attachment through the engine (chunked, pinned to one engine address).
api.uploadPromptAttachment = uploadPromptAttachment;

export const agentApi: Readonly<Record<string, Method>> = Object.freeze(api);
