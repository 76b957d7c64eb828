// The engine's upload steps and `uploadPromptAttachment`, which refuses to spread one upload over
// two engines: the base URL is checked before every call and at the end.
import { agentBaseUrl } from "../bridge";
import { callAgentOperation, requestAgentJson } from "../engine/pipeline";
import { resolveAgentOperation } from "../engine/operations";
import { absoluteEngineUrl } from "../engine/storedImages";
import { AttachmentError, type Attachment } from "./types";
import { uploadAttachment, type UploadSteps } from "./upload";

const withSignal = (signal?: AbortSignal) => (signal ? { signal } : {});

export const engineUploadSteps: UploadSteps = {
  init: (request, signal) => callAgentOperation("pcRuntimeClient.assetUploadInit", {}, { ...withSignal(signal), json: request }),
  chunk(uploadId, offset, bytes, signal) {
    const operation = resolveAgentOperation("pcRuntimeClient.assetUploadChunkBinaryUrl", { uploadId, offset });
    return requestAgentJson(operation.encodedPath, {
      method: operation.method,
      body: bytes,
      headers: { "Content-Type": "application/octet-stream" },
      ...withSignal(signal),
    });
  },
  complete: (uploadId, promote, signal) =>
    callAgentOperation("pcRuntimeClient.assetUploadComplete", {}, { ...withSignal(signal), json: { uploadId, promote } }),
  async imageUrl(assetId, signal) {
    const answer = await callAgentOperation<{ url?: unknown }>("agentApi.getImageAssetUrl", {}, { ...withSignal(signal), json: { assetId } });
    if (typeof answer?.url !== "string" || !answer.url) throw new AttachmentError("attachment.invalid_ack");
    return absoluteEngineUrl(answer.url);
  },
};

/** Wraps every step so that a change of engine address fails the upload. */
function pinnedToEngine(steps: UploadSteps, base: string): UploadSteps {
  const check = () => {
    if (agentBaseUrl() !== base) throw new AttachmentError("attachment.connection_changed");
  };
  const pinned = {} as UploadSteps;
  for (const key of Object.keys(steps) as Array<keyof UploadSteps>) {
    const step = steps[key] as (...args: unknown[]) => Promise<unknown>;
    (pinned as unknown as Record<string, unknown>)[key] = (...args: unknown[]) => {
      check();
      return step(...args);
    };
  }
  return pinned;
}

export async function uploadPromptAttachment(file: File, options: { signal?: AbortSignal } = {}): Promise<Attachment> {
  const base = agentBaseUrl();
  const attachment = await uploadAttachment(file, options.signal, pinnedToEngine(engineUploadSteps, base));
  if (agentBaseUrl() !== base) throw new AttachmentError("attachment.connection_changed");
  return attachment;
}
