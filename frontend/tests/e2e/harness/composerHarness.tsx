// Composer pieces for browser tests: the workspace chip over a store the test describes (switches
// are logged, not sent), the memory-binding picker, and a text box with the hold-to-talk button.
import { createSignal } from "solid-js";
// The pickers' own files: their index fills the model-picker seam, which the seam gallery shows unfilled.
import { MemoryBindingPicker } from "../../../src/conversation/pickers/MemoryBindingPicker";
import { WorkspaceChip } from "../../../src/conversation/pickers/WorkspaceChip";
import { workspaceStoreSeam } from "../../../src/conversation/seams";
import { MicButton, MicErrorHandler, VoiceInput } from "../../../src/conversation/voice";
import { detectPlatform } from "../../../src/foundation/chrome/platform";
import { AgentApiError } from "../../../src/foundation/engine";
import { translate } from "../../../src/foundation/i18n";
import { showToast } from "../../../src/foundation/ui";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";
import { conversation } from "./conversationHarness";

/** What the composer views did, for the test to read. */
export const composerLog: { switches: string[]; texts: string[]; errors: string[] } = { switches: [], texts: [], errors: [] };

conversation.registerView("workspaceChip", (props) => {
  const [current, setCurrent] = createSignal<string | null>((props.current as string) ?? null);
  workspaceStoreSeam.fill({
    current,
    recents: () => (props.recents as string[]) ?? [],
    // A folder named "坏" is refused as the engine refuses a missing folder.
    switchWorkspace: async (path) => {
      if (path.endsWith("坏")) throw new AgentApiError(400, { code: "workspace.invalid", message: "not a directory" });
      composerLog.switches.push(path);
      setCurrent(path);
    },
    permissionNotice: () => null,
    raisePermissionNotice: () => {},
    clearPermissionNotice: () => {},
    refreshWorkspaces: async () => {},
    removeRecent: async () => {},
    loadFailed: () => false,
  });
  return (
    <div class="min-h-screen bg-canvas p-6 text-fg">
      <div class="inline-flex items-center gap-2 rounded-lg bg-panel p-2">
        <WorkspaceChip platform={props.platform as "windows" | "linux" | undefined} />
        <MemoryBindingPicker />
      </div>
      <ToastHost />
    </div>
  );
});

conversation.registerView("voice", () => {
  const [text, setText] = createSignal("");
  const errors = new MicErrorHandler({
    translate,
    notify: (message) => showToast(message, "error"),
    appendHelp: (help) => setText((value) => `${value}\n${help}\n`),
    platform: detectPlatform(),
  });
  const voice = new VoiceInput({
    onText: (piece) => {
      composerLog.texts.push(piece);
      setText((value) => value + piece);
    },
    onError: (error) => {
      composerLog.errors.push(error);
      void errors.handle(error);
    },
  });
  return (
    <div class="min-h-screen bg-canvas p-6 text-fg">
      <div class="flex w-[480px] items-end gap-2 rounded-lg bg-panel p-2">
        <textarea class="h-24 flex-1 resize-none bg-transparent text-sm outline-none" value={text()} data-testid="voice-text" readonly />
        <MicButton voice={voice} />
      </div>
      <ToastHost />
    </div>
  );
});
