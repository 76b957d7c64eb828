// The open group: header (name, members toggle, settings, add, leave or delete), messages,
// composer and the members panel. The panel starts open when the pane is at least 680 px wide at
// its first measurement; later resizes leave the user's choice alone.
import { createSignal, For, onCleanup, onMount, Show } from "solid-js";
import { ConfirmDialog } from "../../foundation/ui";
import type { FriendGroups } from "./friendGroups";
import { GroupComposer } from "./GroupComposer";
import { GroupMessages } from "./GroupMessages";
import { memberTypeLabel } from "./groupTexts";

const MEMBERS_PANEL_MIN_PX = 680;

export function GroupView(props: { groups: FriendGroups; onBack: () => void }) {
  const g = props.groups;
  let root: HTMLElement | undefined;
  const [membersOpen, setMembersOpen] = createSignal(false);
  const [sentTick, setSentTick] = createSignal(0);
  const [confirm, setConfirm] = createSignal<{ text: string; button: string; resolve: (ok: boolean) => void } | null>(null);

  onMount(() => {
    // The pane's width decides once; a measurement of zero (not laid out yet) waits for the next.
    const pane = root?.closest(".fc-workspace") as HTMLElement | null;
    if (!pane || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      // Layout width in the pane's own CSS pixels (the workspace's font-size zoom left out).
      const width = pane.offsetWidth;
      if (width <= 0) return;
      setMembersOpen(width >= MEMBERS_PANEL_MIN_PX);
      observer.disconnect();
    });
    observer.observe(pane);
    onCleanup(() => observer.disconnect());
  });

  const ask = (text: string, button: string) => new Promise<boolean>((resolve) => setConfirm({ text, button, resolve }));
  const group = () => g.detail()?.group;

  return (
    <section ref={root} class="fc-thread fc-group-view" data-members-open={membersOpen() ? "" : undefined}>
      <header class="fc-thread-header">
        <button type="button" class="fc-back" onClick={() => props.onBack()}>‹</button>
        <span class="fc-thread-title">{group()?.name ?? ""}</span>
        <button type="button" class="fc-group-action" onClick={() => void g.openModal("add")}>添加成员</button>
        <button type="button" class="fc-group-action" onClick={g.openSettings}>群配置</button>
        <button type="button" class="fc-group-action" onClick={() => void g.leaveCurrentGroup("leave", ask)}>退出群聊</button>
        <button type="button" class="fc-group-action text-danger" onClick={() => void g.leaveCurrentGroup("delete", ask)}>删除群聊</button>
        <button type="button" class="fc-group-action fc-group-members-toggle" aria-pressed={membersOpen()} onClick={() => setMembersOpen((v) => !v)}>
          成员 {g.detail()?.members.length ?? 0}
        </button>
      </header>
      <div class="fc-group-body">
        <div class="fc-group-main">
          <GroupMessages groups={g} sentTick={sentTick} />
          <GroupComposer groups={g} onSent={() => setSentTick((n) => n + 1)} />
        </div>
        <Show when={membersOpen()}>
          <aside class="fc-group-members" aria-label="成员">
            <ul>
              <For each={g.detail()?.members ?? []}>
                {(member) => (
                  <li>
                    <button type="button" class="fc-group-member" onClick={() => void g.openMemberSettings(member)} data-member={member.memberId}>
                      <span class="truncate">{member.displayName}</span>
                      <span class="text-muted">{member.role === "owner" ? "群主" : memberTypeLabel(member.memberType)}</span>
                    </button>
                  </li>
                )}
              </For>
            </ul>
          </aside>
        </Show>
      </div>
      <Show when={confirm()}>
        {(open) => (
          <ConfirmDialog
            title={open().button}
            message={open().text}
            confirmLabel={open().button}
            onConfirm={() => open().resolve(true)}
            onClose={() => {
              open().resolve(false);
              setConfirm(null);
            }}
          />
        )}
      </Show>
    </section>
  );
}
