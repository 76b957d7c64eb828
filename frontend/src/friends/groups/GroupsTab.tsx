// The groups tab's two halves for the friends workspace: the sidebar part (notice, error, list)
// and the main part (the open group and the dialogs).
import { Show } from "solid-js";
import type { FriendGroups } from "./friendGroups";
import { CreateOrAddDialog, GroupSettingsDialog, MemberSettingsDialog } from "./GroupDialogs";
import { GroupsSidebar } from "./GroupsSidebar";
import { GroupView } from "./GroupView";
import "./groups.css";

export function GroupsSidebarPart(props: { groups: FriendGroups }) {
  const g = props.groups;
  return (
    <>
      <Show when={g.error() && !g.modalMode() && !g.settingsTarget() && !g.memberSettingsTarget()}>
        <p class="fc-error px-3 py-2 text-sm text-danger" role="alert">{g.error()}</p>
      </Show>
      <Show when={g.notice()}>{(text) => <p class="fc-notice px-3 py-1 text-sm text-muted">{text()}</p>}</Show>
      <GroupsSidebar groups={g} />
    </>
  );
}

export function GroupsMainPart(props: { groups: FriendGroups }) {
  const g = props.groups;
  return (
    <>
      <Show when={g.selectedGroupId()} keyed>
        <GroupView groups={g} onBack={() => void g.selectGroup(null)} />
      </Show>
      <Show when={g.modalMode()}>
        <CreateOrAddDialog groups={g} />
      </Show>
      <Show when={g.settingsTarget()}>
        <GroupSettingsDialog groups={g} />
      </Show>
      <Show when={g.memberSettingsTarget()}>
        <MemberSettingsDialog groups={g} />
      </Show>
    </>
  );
}
