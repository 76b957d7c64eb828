// The conversation test bed in the browser: points the page at the fake services, drives the
// fake engine's sessions, scripts and faults, lists what `subscribeSessionAgentEvents` delivers,
// stubs every seam (each call logged), and mounts a registered view chosen by name or by the
// page's query (?view=<name>).
import type { JSX } from "solid-js";
import { render } from "solid-js/web";
import { initializeDesktopRuntime, mergeDesktopRuntimeInfo, agentBaseUrl } from "../../../src/foundation/bridge";
import {
  onAgentEventGap,
  retainAgentEventHub,
  subscribeSessionAgentEvents,
} from "../../../src/foundation/engine";
import type { EventEnvelope } from "../../../src/foundation/sse";
import { checkEngineEvent } from "../../../src/conversation/checkEngineEvent";
import { allSeams, SeamPlaceholder, type Seam } from "../../../src/conversation/seams";
import { applyAgentTheme } from "../../../src/foundation/settings/agentTheme";
import { setThemePreference, type ThemePreference } from "../../../src/foundation/settings/shellTheme";

export interface SeamCall {
  seam: string;
  member: string | null;
  args: unknown[];
}

type View = (props: Record<string, unknown>) => JSX.Element;

const views = new Map<string, View>();
const delivered: EventEnvelope[] = [];
const gaps: Array<{ expectedAfter: number; serverSeq: number }> = [];
const seamCalls: SeamCall[] = [];
let unmountView: (() => void) | null = null;

function logSeamCall(call: SeamCall): void {
  seamCalls.push(call);
  console.log(`[harness-seam] ${call.seam}${call.member ? `.${call.member}` : ""} ${JSON.stringify(call.args)}`);
}

function stubFor(seam: Seam<unknown>): unknown {
  if (seam.kind === "component") {
    return (props: Record<string, unknown>) => {
      logSeamCall({ seam: seam.name, member: null, args: [Object.keys(props)] });
      return <SeamPlaceholder seam={seam.name} coming={`Stub of ${seam.coming}.`} />;
    };
  }
  if (seam.kind === "function") {
    return (...args: unknown[]) => logSeamCall({ seam: seam.name, member: null, args }) ?? undefined;
  }
  const placeholder = seam.get() as Record<string, unknown>;
  return new Proxy(placeholder, {
    get(target, member) {
      const original = target[member as string];
      if (typeof original !== "function") return original;
      return (...args: unknown[]) => {
        logSeamCall({ seam: seam.name, member: String(member), args });
        return undefined;
      };
    },
  });
}

/** Fills every seam with a stub that logs its calls; answers a function restoring them all. */
function stubSeams(): () => void {
  const restores = [...allSeams().values()].map((seam) => seam.fill(stubFor(seam)));
  return () => restores.forEach((restore) => restore());
}

async function control(action: string, body: unknown = {}): Promise<unknown> {
  const response = await fetch(`${agentBaseUrl()}/__fixture/${action}`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`fixture ${action}: ${JSON.stringify(answer)}`);
  return answer;
}

let retained = false;

export const conversation = {
  /** Names the fake services in the window's service record (what the shell would say). */
  async pointAtFakes(urls: { engineUrl: string; daemonUrl?: string }): Promise<void> {
    await initializeDesktopRuntime();
    mergeDesktopRuntimeInfo(urls);
  },
  createSession: (options: { workspace: string; script?: string; view?: boolean; title?: string }) =>
    control("sessions", options) as Promise<{ id: string; workspace: string }>,
  runScript: (sessionId: string, script?: string, options: { prompt?: unknown; startTs?: number; pace?: boolean } = {}) =>
    control("run", { sessionId, script, ...options }),
  resume: (sessionId: string, answer?: unknown) => control("resume", { sessionId, answer }),
  scriptState: (sessionId: string) => control("script-state", { sessionId }),
  /** A stream fault now: "skip-seq", "restart", "drop" or "silence" ({silent: false} ends it). */
  fault: (name: "skip-seq" | "restart" | "drop" | "silence", body: unknown = {}) => control(name, body),
  /** Keeps the window's event hub open and lists the events the session's subscribers get. */
  watch(session: { sessionId: string; workspace?: string }): () => void {
    if (!retained) {
      retained = true;
      retainAgentEventHub();
      onAgentEventGap((gap) => void gaps.push(gap));
    }
    return subscribeSessionAgentEvents(session, (event) => void delivered.push(structuredClone(event)));
  },
  events: () => structuredClone(delivered),
  /** Problems of the delivered events against the engine event contract, by index. */
  eventProblems: () => delivered.flatMap((event, index) => checkEngineEvent(event).map((problem) => `#${index}: ${problem}`)),
  gaps: () => [...gaps],
  clearEvents: () => void (delivered.length = 0),
  stubSeams,
  seamCalls: () => structuredClone(seamCalls),
  /** A seam by name, to call it as a view would. */
  seam: (name: string) => allSeams().get(name),
  /** Applies a shell theme and the default agent palette in it, as the app's boot does. */
  applyTheme(preference: ThemePreference): void {
    setThemePreference(preference);
    applyAgentTheme("system");
  },
  registerView(name: string, view: View): void {
    views.set(name, view);
  },
  views: () => [...views.keys()],
  /** Mounts a registered view into #root (replacing the previous one). */
  mount(name: string, props: Record<string, unknown> = {}): void {
    const view = views.get(name);
    if (!view) throw new Error(`no harness view "${name}"`);
    unmountView?.();
    unmountView = render(() => view(props), document.getElementById("root")!);
  },
};

// Every seam's current face, stacked: what a view shows before the seams' owners land.
conversation.registerView("seams", () => (
  <div class="flex min-h-screen flex-col items-start gap-2 bg-canvas p-4 text-fg" data-testid="seam-gallery">
    {[...allSeams().values()]
      // A seam whose face is nothing until its owner lands (the account row) draws nothing here.
      .filter((seam) => seam.kind === "component" && typeof seam.get() === "function")
      .map((seam) => {
        const Face = seam.get() as View;
        return <Face />;
      })}
  </div>
));

const requested = new URLSearchParams(location.search).get("view");
if (requested) queueMicrotask(() => conversation.mount(requested));
