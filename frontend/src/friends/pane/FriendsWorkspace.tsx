// The friends workspace: the frame (a size container: sidebar beside the main column, one of them
// at a time when narrow), the status lines, the sidebar's tabs, the open thread, the "me" view or
// the open group, and the dialogs. It owns no data; everything comes from the controllers.
import { createSignal, Match, Show, Switch } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { friendText } from "../texts";
import { createFriendsController } from "../workspace/friendsController";
import { createFriendGroups } from "../groups/friendGroups";
import { GroupsMainPart } from "../groups/GroupsTab";
import { HumanCheckHost } from "../sharing/HumanCheckDialog";
import { ContextMenu, type MenuItem, type MenuRequest } from "./ContextMenu";
import { createFriendDialogs, RenameDialog } from "./FriendDialogs";
import { FriendsSidebar } from "./FriendsSidebar";
import { FriendThread } from "./FriendThread";
import { MeView } from "./MeView";
import { ShareDialog } from "./ShareDialog";
import { StatusLines } from "./StatusLines";
import "./friendsWorkspace.css";
import "./sessionsSharing.css";

/** Whether the pane holding `element` is on screen (a hidden tab or a collapsed pane is not). */
function onScreen(element: HTMLElement | undefined): boolean {
  return !element || (element.isConnected && element.getClientRects().length > 0);
}

export default function FriendsWorkspace() {
  let root: HTMLElement | undefined;
  const controller = createFriendsController({ onScreen: () => onScreen(root) });
  const groups = createFriendGroups(controller);
  const dialogs = createFriendDialogs(controller);
  const [menu, setMenu] = createSignal<MenuRequest | null>(null);
  const openMenu = (event: MouseEvent, items: MenuItem[]) => {
    if (items.length) setMenu({ x: event.clientX, y: event.clientY, items });
  };
  void groups.refreshList();

  const onGroups = () => controller.state.tab === "groups";
  // Something fills the main column: at a narrow width it then takes the sidebar's place.
  const open = () => (onGroups() ? Boolean(groups.selectedGroupId()) : controller.state.me || Boolean(controller.state.selected));
  const back = () => (onGroups() ? void groups.selectGroup(null) : controller.select(null));

  return (
    <section ref={(element) => (root = element)} class="fc-workspace" data-open={open() ? "" : undefined}>
      <div class="fc-status">
        <StatusLines controller={controller} />
      </div>
      <div class="fc-frame">
        <FriendsSidebar controller={controller} groups={groups} dialogs={dialogs} openMenu={openMenu} />
        <Switch fallback={<div class="fc-main fc-placeholder" aria-hidden="true" />}>
          <Match when={onGroups()}>
            <GroupsMainPart groups={groups} />
          </Match>
          <Match when={controller.state.me}>
            <div class="fc-main">
              <div class="fc-main-header">
                <button type="button" class="fc-back" onClick={back}>
                  {friendText(currentLanguage(), "back")}
                </button>
              </div>
              <MeView controller={controller} />
            </div>
          </Match>
          <Match when={controller.state.selected} keyed>
            <FriendThread controller={controller} onBack={back} />
          </Match>
        </Switch>
      </div>
      <Show when={controller.sharing.dialog()}>
        <ShareDialog controller={controller} />
      </Show>
      <Show when={controller.sharing.renameState()}>
        <RenameDialog controller={controller} />
      </Show>
      <dialogs.Host />
      <Show when={menu()}>{(request) => <ContextMenu request={request()} onClose={() => setMenu(null)} />}</Show>
      <HumanCheckHost />
    </section>
  );
}
