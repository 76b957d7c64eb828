// Speech output: reading replies aloud and the spoken digests of long ones.
export {
  clearNarrationDigests,
  DIGEST_CACHE_LIMIT,
  DIGEST_EMPTY_OR_LATE,
  DIGEST_TIMEOUT_MS,
  digestContext,
  digestScope,
  NarrationDigestCache,
  narrationDigest,
  NOTHING_TO_READ,
  type ConversationLine,
  type DigestScope,
} from "./narrationDigest";
export { useSpeechDeps, type SpeechDeps } from "./speechDeps";
export {
  clearSpeechCaches,
  NO_STREAM_BODY,
  SCHEDULE_LEAD_S,
  setSpeechErrorReporter,
  speakingId,
  stopSpeech,
  toggleSpeech,
  type SpeechPlayback,
} from "./speechPlayback";
