// Every engine operation the frontend may call: its method, path template and query names.
// "{name}" is a path parameter (percent-encoded, except a provider credential id, which goes in
// as given); query parameters follow the listed order and skip missing or empty values.

export type HttpMethod = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

type Row = readonly [name: string, method: HttpMethod, path: string, query?: readonly string[]];

const ROWS: readonly Row[] = [
  // health, metrics, usage, assets, diagnostics
  ["health", "GET", "/agent/health"],
  ["getImageAssetUrl", "POST", "/agent/asset/url"],
  ["getMetrics", "GET", "/agent/metrics"],
  ["getUsageStats", "GET", "/agent/usage/stats", ["range"]],
  ["syncUsageNow", "POST", "/agent/usage/sync-now"],
  ["getDirectConnectDiag", "GET", "/agent/diag/direct-connect"],
  ["fixDirectConnect", "POST", "/agent/diag/direct-connect/fix"],
  // sessions
  ["listSessions", "GET", "/agent/sessions", ["cursor", "limit", "query", "workspace"]],
  ["getSession", "GET", "/agent/sessions/{sessionId}"],
  ["getSessionRuntimeCapabilities", "GET", "/agent/sessions/{sessionId}/runtime-capabilities"],
  ["createSession", "POST", "/agent/sessions"],
  ["prompt", "POST", "/agent/sessions/{sessionId}/prompt"],
  ["getMessages", "GET", "/agent/sessions/{sessionId}/messages", ["cursor", "limit", "after", "view"]],
  ["patchSession", "PATCH", "/agent/sessions/{id}"],
  ["deleteSession", "DELETE", "/agent/sessions/{id}"],
  ["exportHtml", "GET", "/agent/sessions/{id}/export"],
  ["previewLocalImage", "POST", "/agent/sessions/{sessionId}/local-image-preview"],
  ["compactSession", "POST", "/agent/sessions/{id}/compact"],
  ["getReconcile", "GET", "/agent/sessions/{id}/reconcile", ["mode"]],
  ["abort", "POST", "/agent/sessions/{sessionId}/abort"],
  ["handoff", "POST", "/agent/sessions/{sessionId}/handoff"],
  ["branch", "POST", "/agent/sessions/{id}/branch"],
  ["listBranchMessages", "GET", "/agent/sessions/{id}/branch-messages"],
  ["restoreSnapshot", "POST", "/agent/sessions/{id}/snapshots/restore"],
  ["shareSession", "POST", "/agent/sessions/{id}/share"],
  ["setSessionModel", "POST", "/agent/sessions/{id}/model"],
  ["setSessionThinkingLevel", "POST", "/agent/sessions/{id}/thinking-level"],
  // queue
  ["loadQueueSnapshot", "GET", "/agent/sessions/{sessionId}/queue"],
  ["recallQueuedMessage", "DELETE", "/agent/sessions/{sessionId}/queue/{messageId}"],
  ["drainQueuedMessages", "POST", "/agent/sessions/{sessionId}/queue/drain"],
  // subagents and archive
  ["getSubagentInit", "GET", "/agent/sessions/{id}/subagents/{subagentId}/init"],
  ["getSubagentMessages", "GET", "/agent/sessions/{id}/subagents/{subagentId}/messages", ["cursor", "limit", "after"]],
  ["subagentAbort", "POST", "/agent/sessions/{sessionId}/subagents/{subagentId}/abort"],
  ["holdSubagentLive", "PUT", "/agent/sessions/{id}/subagent-live/{leaseId}"],
  ["releaseSubagentLive", "DELETE", "/agent/sessions/{id}/subagent-live/{leaseId}"],
  ["getArchiveMessages", "GET", "/agent/sessions/{id}/archive/{compactionId}/messages", ["cursor", "limit", "after"]],
  // permissions, questions, todos, slash commands
  ["listPendingPermissions", "GET", "/agent/permissions"],
  ["answerPermission", "POST", "/agent/permissions/{requestId}"],
  ["listPendingQuestions", "GET", "/agent/questions"],
  ["answerQuestion", "POST", "/agent/questions/{requestId}"],
  ["getTodos", "GET", "/agent/todos", ["sessionId"]],
  ["setTodos", "PUT", "/agent/sessions/{sessionId}/todos"],
  ["slashCommands", "GET", "/agent/commands"],
  ["putSlashCommand", "PUT", "/agent/commands/{name}"],
  ["deleteSlashCommand", "DELETE", "/agent/commands/{name}"],
  // models and providers
  ["listModels", "GET", "/agent/models"],
  ["refreshModels", "POST", "/agent/models/refresh"],
  ["listProviders", "GET", "/agent/providers"],
  ["listAdditionalModels", "GET", "/agent/providers/{providerId}/additional-models"],
  ["addAdditionalModel", "POST", "/agent/providers/{providerId}/additional-models"],
  ["applyAdditionalModelReference", "PATCH", "/agent/providers/{providerId}/additional-models"],
  ["removeAdditionalModel", "DELETE", "/agent/providers/{providerId}/additional-models"],
  ["connectVuzadi", "POST", "/agent/providers/vuzadi/connect"],
  ["disconnectVuzadi", "POST", "/agent/providers/vuzadi/disconnect"],
  ["disconnectProvider", "POST", "/agent/providers/{id}/disconnect"],
  ["setProviderApiKey", "PUT", "/agent/providers/{id}/apikey"],
  ["startProviderOauth", "POST", "/agent/providers/{id}/oauth/start"],
  ["getProviderOauthStatus", "GET", "/agent/providers/{id}/oauth/status"],
  ["submitProviderOauthCode", "POST", "/agent/providers/{id}/oauth/code"],
  ["cancelProviderOauth", "POST", "/agent/providers/{id}/oauth/cancel"],
  ["addCustomProvider", "POST", "/agent/providers/custom"],
  ["previewProviderModels", "POST", "/agent/providers/models-preview"],
  ["refreshProviderModels", "POST", "/agent/providers/{id}/models-refresh"],
  ["getProviderModelSelection", "GET", "/agent/providers/{providerId}/model-selection"],
  ["setProviderModelSelected", "PUT", "/agent/providers/{providerId}/model-selection"],
  ["previewProviderThinkingRepair", "GET", "/agent/providers/{providerId}/thinking-repair"],
  ["applyProviderThinkingRepair", "POST", "/agent/providers/{providerId}/thinking-repair"],
  // provider accounts and keys
  ["getProviderAccounts", "GET", "/agent/providers/{providerId}/accounts", ["probe"]],
  ["disconnectProviderAccount", "POST", "/agent/providers/{providerId}/accounts/{credentialId}/disconnect"],
  ["setActiveProviderAccount", "POST", "/agent/providers/{providerId}/accounts/{credentialId}/activate"],
  ["enableProviderAccount", "POST", "/agent/providers/{providerId}/accounts/{credentialId}/enable"],
  ["getApiKeyPool", "GET", "/agent/providers/{providerId}/apikey-pool"],
  ["addApiKey", "POST", "/agent/providers/{providerId}/apikey-pool"],
  ["activateApiKey", "POST", "/agent/providers/{providerId}/apikey-pool/{keyId}/activate"],
  ["removeApiKey", "DELETE", "/agent/providers/{providerId}/apikey-pool/{keyId}"],
  ["renameApiKey", "PATCH", "/agent/providers/{providerId}/apikey-pool/{keyId}"],
  ["rotateCredential", "POST", "/agent/providers/{providerId}/credential-rotation"],
  ["getCredentialRotationHistory", "GET", "/agent/providers/{providerId}/credential-rotation/history"],
  // workspace and files
  ["getWorkspace", "GET", "/agent/workspace"],
  ["setWorkspace", "POST", "/agent/workspace"],
  ["patchWorkspaceMeta", "PATCH", "/agent/workspace/meta"],
  ["probeWorkspaceAccess", "GET", "/agent/workspace/access", ["path"]],
  ["getWorkspaceGit", "GET", "/agent/workspace/git", ["path"]],
  ["getWorkspaceVcs", "GET", "/agent/workspace/vcs", ["path"]],
  ["deleteWorkspaceRecent", "DELETE", "/agent/workspace/recents", ["path"]],
  ["listDirs", "GET", "/agent/fs/list", ["path"]],
  ["searchFiles", "GET", "/agent/files/search", ["query"]],
  // settings, extensions, MCP, skills, themes
  ["getSettings", "GET", "/agent/settings"],
  ["putSettings", "PUT", "/agent/settings"],
  ["putToolGroupStyle", "PUT", "/agent/settings/display-style"],
  ["getModelRuntimeSettings", "GET", "/agent/settings/model-runtime"],
  ["putModelRuntimeSettings", "PUT", "/agent/settings/model-runtime"],
  ["listExtensions", "GET", "/agent/extensions"],
  ["setExtensionEnabled", "PUT", "/agent/extensions/{name}"],
  ["installExtension", "POST", "/agent/extensions/install"],
  ["getMcp", "GET", "/agent/mcp"],
  ["putMcp", "PUT", "/agent/mcp"],
  ["listSkills", "GET", "/agent/skills"],
  ["setSkillEnabled", "PUT", "/agent/skills/{name}"],
  ["reloadSkills", "POST", "/agent/skills/reload"],
  ["listThemes", "GET", "/agent/themes"],
  ["importTheme", "POST", "/agent/themes/import"],
  // auxiliary model and speech
  ["auxComplete", "POST", "/agent/aux/complete"],
  ["auxConfig", "GET", "/agent/aux/config"],
  ["putAuxConfig", "PUT", "/agent/aux/config"],
  ["auxModelCatalog", "GET", "/agent/aux/models"],
  ["asrTranscribe", "POST", "/agent/asr"],
  ["ttsSpeakStream", "POST", "/agent/tts/stream"],
  // dependencies
  ["deps", "GET", "/agent/deps"],
  ["retryDep", "POST", "/agent/deps/{id}/retry"],
  ["repairDepPrompt", "GET", "/agent/deps/{id}/repair-prompt"],
  ["defenderOffer", "GET", "/agent/deps/{id}/defender/offer"],
  ["defenderAdd", "POST", "/agent/deps/{id}/defender/add"],
  ["defenderRevoke", "POST", "/agent/deps/{id}/defender/revoke"],
  // memory
  ["memory", "GET", "/agent/memory"],
  ["putMemory", "PUT", "/agent/memory"],
  ["clearMemory", "POST", "/agent/memory/clear"],
  ["migrateMemory", "POST", "/agent/memory/migrate"],
  ["embeddingAssets", "GET", "/agent/memory/embedding-assets"],
  ["retryEmbeddingAssets", "POST", "/agent/memory/embedding-assets/retry"],
  ["memoryWhoami", "GET", "/agent/memory/whoami"],
  ["memoryBanks", "GET", "/agent/memory/banks"],
  ["createMemoryBank", "POST", "/agent/memory/banks"],
  ["deleteMemoryBank", "DELETE", "/agent/memory/banks/{bank}"],
  ["memoryBankGrants", "GET", "/agent/memory/banks/{bank}/grants"],
  ["grantMemoryBank", "POST", "/agent/memory/banks/{bank}/grants"],
  ["revokeMemoryBank", "DELETE", "/agent/memory/banks/{bank}/grants/{userId}"],
  ["memoryGrantAccept", "POST", "/agent/memory/banks/{bank}/grants/accept"],
  ["memoryGrantDecline", "POST", "/agent/memory/banks/{bank}/grants/decline"],
  ["memoryGrantsPending", "GET", "/agent/memory/grants/pending"],
  ["exportMemoryBank", "GET", "/agent/memory/banks/{bank}/export"],
  ["importMemoryBank", "POST", "/agent/memory/banks/{bank}/import"],
  ["memoryBankMembers", "GET", "/agent/memory/banks/{bank}/members"],
  ["memorySearchUser", "POST", "/agent/memory/search-user"],
  ["memoryRecallSet", "GET", "/agent/memory/recall-set"],
  ["putMemoryRecallSet", "PUT", "/agent/memory/recall-set"],
  ["memoryBinding", "GET", "/agent/memory/binding"],
  ["putMemoryBinding", "PUT", "/agent/memory/binding"],
];

const UPLOAD_ROWS: readonly Row[] = [
  ["assetUploadInit", "POST", "/agent/asset/upload/init"],
  ["assetUploadChunkBinaryUrl", "POST", "/agent/asset/upload/chunk", ["uploadId", "offset"]],
  ["assetUploadComplete", "POST", "/agent/asset/upload/complete"],
];

export type OperationParams = Record<string, unknown>;

export interface OperationDescriptor {
  service: "engine";
  method: HttpMethod;
  template: string;
  query: readonly string[];
  path(params: OperationParams): string;
  decode(answer: unknown): unknown;
}

const RAW_PATH_PARAMS = new Set(["credentialId"]);

// Parameters whose query value is fixed or defaulted by the operation itself.
const QUERY_RULES: Record<string, (params: OperationParams) => OperationParams> = {
  "agentApi.getMessages": (params) => ({ ...params, view: 1 }),
  "agentApi.getReconcile": (params) => ({ ...params, mode: params.mode || "full" }),
  "agentApi.getProviderAccounts": (params) => ({ ...params, probe: params.probe === false ? "0" : undefined }),
};

function present(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "";
}

function describe(id: string, [, method, template, query = []]: Row): OperationDescriptor {
  const adjust = QUERY_RULES[id];
  return {
    service: "engine",
    method,
    template,
    query,
    path(rawParams) {
      const params = adjust ? adjust(rawParams) : rawParams;
      const path = template.replace(/\{(\w+)\}/g, (_match, name: string) => {
        const value = String(params[name] ?? "");
        return RAW_PATH_PARAMS.has(name) ? value : encodeURIComponent(value);
      });
      const search = new URLSearchParams();
      for (const name of query) if (present(params[name])) search.append(name, String(params[name]));
      const text = search.toString();
      return text ? `${path}?${text}` : path;
    },
    decode: (answer) => answer,
  };
}

const registry = new Map<string, OperationDescriptor>();
for (const row of ROWS) registry.set(`agentApi.${row[0]}`, describe(`agentApi.${row[0]}`, row));
for (const row of UPLOAD_ROWS) registry.set(`pcRuntimeClient.${row[0]}`, describe(`pcRuntimeClient.${row[0]}`, row));

export const AGENT_OPERATIONS: ReadonlyMap<string, OperationDescriptor> = registry;

/** Lets the API layer attach a decoder (the session list) without a cycle. */
export function setOperationDecoder(id: string, decode: (answer: unknown) => unknown): void {
  const descriptor = registry.get(id);
  if (descriptor) descriptor.decode = decode;
}

export interface ResolvedOperation {
  operationId: string;
  service: "engine";
  method: HttpMethod;
  encodedPath: string;
  body?: unknown;
  decode(answer: unknown): unknown;
}

export function resolveAgentOperation(operationId: string, params: OperationParams = {}, body?: unknown): ResolvedOperation {
  const descriptor = registry.get(operationId);
  if (!descriptor) throw new Error("agent_operation_unsupported");
  const resolved: ResolvedOperation = {
    operationId,
    service: descriptor.service,
    method: descriptor.method,
    encodedPath: descriptor.path(params),
    decode: descriptor.decode,
  };
  if (body !== undefined) resolved.body = body;
  return resolved;
}
