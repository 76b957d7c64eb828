// What the session route of the submission view shows of a session's store: the first prompt
// handed over to it.
import { createSignal } from "solid-js";
import { sessionStoreAccessSeam, type FirstPromptSeed } from "../../../src/conversation/submission";

const [seeds, setSeeds] = createSignal<Record<string, FirstPromptSeed>>({});
sessionStoreAccessSeam.fill({
  peekSessionStore: (sessionId, seed) => void (seed && setSeeds((all) => ({ ...all, [sessionId]: seed }))),
});

export function SessionStoreProbe(props: { sessionId: string }) {
  return <pre data-testid="store-projection">{JSON.stringify(seeds()[props.sessionId] ?? null)}</pre>;
}
