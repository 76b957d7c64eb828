// A press that only arms on the first click and acts on a second one within the window.
import { createSignal, type Accessor } from "solid-js";

export interface ArmedAction<K> {
  /** Which key is armed now, or null. */
  armed: Accessor<K | null>;
  /** True when the press should act (the key was armed); else arms it for `windowMs`. */
  press(key: K): boolean;
  reset(): void;
}

export function createArmedAction<K>(windowMs: number): ArmedAction<K> {
  const [armed, setArmed] = createSignal<K | null>(null);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const reset = () => {
    clearTimeout(timer);
    setArmed(() => null);
  };
  return {
    armed,
    press(key) {
      if (armed() === key) {
        reset();
        return true;
      }
      clearTimeout(timer);
      setArmed(() => key);
      timer = setTimeout(() => setArmed(() => null), windowMs);
      return false;
    },
    reset,
  };
}
