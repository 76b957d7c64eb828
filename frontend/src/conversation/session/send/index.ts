// The writing side of the session store: sending, both queues, loop mode, stop, compaction and
// todos, put together over one set of dependencies.
import type { EngineQueueItem, HeldQueueItem } from "../records";
import { addHeldItem } from "./heldQueue";
import { createLoopController, type LoopSnapshot } from "./loop";
import { createQueueOps } from "./queueOps";
import { createSend } from "./send";
import { write, type SendDeps } from "./sendContext";
import { createStopOps } from "./stop";

export type { SendDeps } from "./sendContext";
export type { AbortOutcome } from "./stop";
export type { LoopSnapshot } from "./loop";

export function createSending(deps: SendDeps) {
  const { state, options } = deps;
  const sender = createSend(deps);
  const queues = createQueueOps(deps, sender);
  const stops = createStopOps(deps);
  const loop = createLoopController({
    now: options.now,
    toast: (text, level) => void options.toastFn(text, level),
    busy: () => state.busy || state.inFlightSend,
    heldQueueEmpty: () => state.heldQueue.length === 0,
    send: (body) => sender.send(body, []),
    hold: (body) => write(deps, (ctx) => void addHeldItem(ctx, { text: body, attachments: [], clientRequestId: options.clientRequestIdFn() })),
    changed: () => deps.board.bump("scalar:loop"),
  });

  /** A prompt from the composer: an armed loop takes it as its body; busy sessions get it as steering. */
  async function sendPrompt(text: string, attachments: unknown[] = []): Promise<unknown> {
    if (state.disposed) return null;
    loop.noteUserPrompt(text);
    const trimmed = text.trim();
    if (!trimmed && attachments.length === 0) return null;
    const steer = state.busy || state.inFlightSend;
    return sender.send(trimmed, attachments, steer ? { queue: "steer" } : {});
  }

  function queuedPrompts(): (HeldQueueItem | EngineQueueItem)[] {
    return [...state.heldQueue, ...state.engineQueue];
  }

  return {
    sendPrompt,
    noteOptimisticUser: sender.noteOptimisticUser,
    retryPendingMessage: sender.retryPendingMessage,
    removeMessage: sender.removeMessage,
    queuedPrompts,
    ...queues,
    ...stops,
    loopCommand: (argument: string) => loop.command(argument),
    loopSnapshot: (): LoopSnapshot => {
      deps.board.track("scalar:loop");
      return loop.snapshot();
    },
    loopTurnEnd: loop.turnEnd,
  };
}
