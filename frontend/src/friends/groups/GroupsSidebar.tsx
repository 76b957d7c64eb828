// The groups tab of the friends sidebar: the invitations waiting for an answer, then the groups
// with their last message, and the button that starts a new group.
import { For, Show } from "solid-js";
import type { FriendGroups } from "./friendGroups";
import { groupMessageText } from "./groupDisplay";
import { GROUP_TEXT, memberTypeLabel } from "./groupTexts";

export function GroupsSidebar(props: { groups: FriendGroups }) {
  const g = props.groups;
  return (
    <div class="fc-groups flex min-h-0 flex-1 flex-col">
      <div class="flex items-center gap-2 px-2 py-1">
        <button type="button" class="fc-group-create rounded px-2 py-1 text-xs hover:bg-hover" onClick={() => void g.openModal("create")}>
          + 创建群聊
        </button>
      </div>
      <Show when={g.invites().length > 0}>
        <ul class="fc-group-invites p-1" aria-label="群聊邀请">
          <For each={g.invites()}>
            {(invite) => (
              <li class="fc-group-invite rounded bg-panel px-2 py-1.5 text-xs">
                <div class="truncate font-medium">{invite.groupName || GROUP_TEXT.inviteFallbackName}</div>
                <div class="truncate text-muted">
                  {invite.inviterName || invite.inviterId} · {memberTypeLabel(invite.memberType)}
                </div>
                <div class="mt-1 flex gap-2">
                  <button type="button" class="fc-group-accept underline" onClick={() => void g.respondInvite(invite, "accept")}>同意</button>
                  <button type="button" class="fc-group-decline underline" onClick={() => void g.respondInvite(invite, "decline")}>拒绝</button>
                </div>
              </li>
            )}
          </For>
        </ul>
      </Show>
      <ul class="fc-group-list min-h-0 flex-1 overflow-y-auto p-1" aria-label="群聊">
        <For each={g.groups()}>
          {(group) => (
            <li>
              <button
                type="button"
                class="fc-row flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-hover"
                classList={{ "bg-panel": g.selectedGroupId() === group.groupId }}
                data-group={group.groupId}
                data-selected={g.selectedGroupId() === group.groupId ? "" : undefined}
                onClick={() => void g.selectGroup(group.groupId)}
              >
                <span class="fc-avatar grid h-8 w-8 shrink-0 place-items-center rounded-full bg-panel text-sm" aria-hidden="true">
                  {(group.name || "群").slice(0, 1)}
                </span>
                <span class="min-w-0 flex-1">
                  <span class="fc-title block truncate font-medium">{group.name}</span>
                  <span class="fc-preview block truncate text-xs text-muted">
                    <Show when={group.lastMessage}>
                      {(last) => `${last().senderName ? `${last().senderName}：` : ""}${groupMessageText(last().text)}`}
                    </Show>
                  </span>
                </span>
              </button>
            </li>
          )}
        </For>
      </ul>
    </div>
  );
}
