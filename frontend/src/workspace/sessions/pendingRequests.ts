// The "ask" dot reads, and the list's per-workspace answers feed, the notifications' counter.
import { pendingRequestCounterSeam, type PendingRequestCounter } from "../seams";

export const pendingRequestCounter = (): PendingRequestCounter => pendingRequestCounterSeam.get();
