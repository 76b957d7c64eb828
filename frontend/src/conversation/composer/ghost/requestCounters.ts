// Window-wide counts of auxiliary requests in flight: the "+" menu dims its autocomplete entry
// while completions run, and polish buttons are disabled while a polish runs.
import { createSignal } from "solid-js";

const [completionsInFlight, setCompletions] = createSignal(0);
const [polishesInFlight, setPolishes] = createSignal(0);
export { completionsInFlight, polishesInFlight };

export async function countCompletion<T>(run: () => Promise<T>): Promise<T> {
  setCompletions((count) => count + 1);
  try {
    return await run();
  } finally {
    setCompletions((count) => count - 1);
  }
}

export async function countPolish<T>(run: () => Promise<T>): Promise<T> {
  setPolishes((count) => count + 1);
  try {
    return await run();
  } finally {
    setPolishes((count) => count - 1);
  }
}
