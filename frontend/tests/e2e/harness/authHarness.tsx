// The sign-in gate for browser tests: mounts `AuthGuard` around a marker child, with shortened
// waits, and exposes the sign-out broadcast.
import { render } from "solid-js/web";
import { initializeDesktopRuntime } from "../../../src/foundation/bridge";
import { AuthGuard } from "../../../src/foundation/auth/AuthGuard";
import type { AuthGateTimings } from "../../../src/foundation/auth/authGate";
import { broadcastSignOut } from "../../../src/foundation/auth/authGateDeps";

export interface MountOptions {
  timings?: Partial<AuthGateTimings>;
  /** Status polls of the sign-in wait take a minute, so only the shell's callback can wake it. */
  slowSignInPolls?: boolean;
}

let unmount: (() => void) | null = null;

function mount(options: MountOptions = {}): void {
  void initializeDesktopRuntime();
  unmount?.();
  const root = document.getElementById("root")!;
  const waitDeps = options.slowSignInPolls
    ? { setTimer: (run: () => void, ms: number) => setTimeout(run, Math.max(ms, 60_000)) }
    : undefined;
  unmount = render(
    () => (
      <AuthGuard timings={options.timings} loginPanel={waitDeps ? { signInWaitDeps: waitDeps } : undefined}>
        <div id="gate-children">signed in</div>
      </AuthGuard>
    ),
    root,
  );
}

export const gate = { mount, broadcastSignOut };

// A page opened with ?gate mounts the gate at once (the sign-in popup's own page).
if (new URLSearchParams(location.search).has("gate")) mount();
