export { MicButton, micBarHeight, MicLevelBars } from "./MicButton";
export { MicErrorHandler, micErrorCode, type MicErrorCode, type MicErrorHandlerOptions } from "./micErrors";
export { byteRms, SpeechPauseDetector } from "./pauseDetector";
export { MIN_SEGMENT_SAMPLES, NOISE_BLOB_BYTES, TAP_MS, VoiceInput, type VoiceInputCallbacks, type VoiceInputDeps, type VoiceState } from "./voiceInput";
export { blobToWav16k, encodeWav, WAV_SAMPLE_RATE, wavSampleCount, type AudioClasses } from "./wav";
