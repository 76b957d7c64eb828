// The mention-aware text field for browser tests: a signed-in owner, friends and their devices
// from the props, app links parsed by a stand-in, and a log of the keys the composer received.
import { createSignal } from "solid-js";
import { MentionTextField, type FriendTarget } from "../../../src/conversation/composer/mentions";
import { appLinksSeam, appMentionCatalogSeam, friendDirectorySeam, type MentionDevice, type MentionFriend } from "../../../src/conversation/seams";
import { setAccessTokenSource } from "../../../src/foundation/engine";
import { conversation } from "./conversationHarness";

export const mentionLog: { keys: string[]; values: string[]; recipients: FriendTarget[][] } = { keys: [], values: [], recipients: [] };

const base64url = (value: unknown) => btoa(JSON.stringify(value)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");

function signIn(subject: string): void {
  const token = `${base64url({ alg: "none" })}.${base64url({ iss: "test", sub: subject, device_id: "dev-self" })}.sig`;
  setAccessTokenSource({ current: () => token, refresh: async () => null, subscribe: () => () => {} });
}

conversation.registerView("mentionField", (props) => {
  const friends = (props.friends as MentionFriend[]) ?? [];
  const devices = (props.devices as Record<string, MentionDevice[]>) ?? {};
  signIn((props.self as string) ?? "1000");
  appLinksSeam.fill({
    parseAppLink(text) {
      const match = /^zuvi-app:\/\/([A-Za-z0-9._-]+)\/?$/.exec(text);
      return match ? { appId: match[1]!, action: null, params: {}, href: `zuvi-app://${match[1]}` } : null;
    },
  });
  const apps = [{ id: "notes", name: "笔记", installed: true }, { id: "todo", name: "Todo", installed: false }];
  appMentionCatalogSeam.fill({ search: async () => apps, known: () => apps, ensureLoaded: () => {}, openContextMenu: () => {} });
  friendDirectorySeam.fill({
    list: async () => ({ items: friends, nextCursor: null }),
    ownDevices: async () => devices[(props.self as string) ?? "1000"] ?? [],
    friendDevices: async (peer) => devices[peer] ?? [],
  });
  const [value, setValue] = createSignal((props.value as string) ?? "");
  return (
    <div class="min-h-screen bg-canvas p-10 pt-24 text-fg">
      <div class="w-[520px] rounded-lg bg-panel p-3">
        <MentionTextField
          value={value()}
          onValueChange={(next) => {
            setValue(next);
            mentionLog.values.push(next);
          }}
          friends
          placeholder="输入消息"
          onKeyDown={(event) => void mentionLog.keys.push(event.key)}
          onFriendRecipientsChanged={(targets) => void mentionLog.recipients.push(targets)}
        />
      </div>
      <div data-testid="mention-value" class="mt-4 whitespace-pre-wrap font-mono text-xs text-muted">{value()}</div>
    </div>
  );
});
