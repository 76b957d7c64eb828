// The panels under a shared bank: its members (a manager may revoke one) and the invitation by
// phone number, looked up before it is sent.
import { createSignal, For, Show, type JSX } from "solid-js";
import { agentApi } from "../../../foundation/engine/agentApi";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import { isInvitePhone } from "../memoryModel";
import { SegmentedControl, SettingsButton, TextInput } from "../widgets";

interface Member {
  user_id: string;
  status?: string;
}

const fail = (failure: unknown) => showToast(errorText(failure), "error");

export function createMembers(bank: string) {
  const [members, setMembers] = createSignal<Member[] | null>(null);
  const reload = async () => {
    try {
      setMembers((((await agentApi.memoryBankMembers!(bank)) as { members?: Member[] }).members ?? []));
    } catch (failure) {
      fail(failure);
    }
  };
  return { members, reload };
}

export function MembersPanel(props: { bank: string; canManage: boolean; members: () => Member[] | null; reload: () => Promise<void> }): JSX.Element {
  const revoke = async (userId: string) => {
    try {
      await agentApi.revokeMemoryBank!(props.bank, userId);
      await props.reload();
    } catch (failure) {
      fail(failure);
    }
  };
  return (
    <div class="border-b border-panel-3 px-6 py-2 text-sm" data-bank-members={props.bank}>
      <For each={props.members() ?? []}>
        {(member) => (
          <div class="flex items-center justify-between gap-2 py-1">
            <span>
              {member.user_id}
              <Show when={member.status === "pending"}>
                <span class="ml-2 text-xs text-muted">{translate("settings.memory.hs.banks.memberPending")}</span>
              </Show>
            </span>
            <Show when={props.canManage}>
              <SettingsButton danger data-member-revoke={member.user_id} onClick={() => void revoke(member.user_id)}>
                {translate("settings.memory.hs.banks.revoke")}
              </SettingsButton>
            </Show>
          </div>
        )}
      </For>
    </div>
  );
}

export function InvitePanel(props: { bank: string; onInvited: () => void }): JSX.Element {
  const [phone, setPhone] = createSignal("");
  const [found, setFound] = createSignal<{ user_id: string; nickname?: string } | null>(null);
  const [role, setRole] = createSignal<"read" | "write">("read");
  const lookUp = async () => {
    setFound(null);
    if (!isInvitePhone(phone())) return showToast(translate("settings.memory.hs.banks.phoneInvalid"), "warning");
    try {
      const first = (((await agentApi.memorySearchUser!(phone())) as { items?: { user_id: string; nickname?: string }[] }).items ?? [])[0];
      if (!first) return showToast(translate("settings.memory.hs.banks.phoneNotFound"), "warning");
      setFound(first);
    } catch (failure) {
      fail(failure);
    }
  };
  const invite = async () => {
    const user = found();
    if (!user) return;
    try {
      await agentApi.grantMemoryBank!(props.bank, user.user_id, role());
      showToast(translate("settings.memory.hs.banks.inviteSent"), "success");
      setFound(null);
      setPhone("");
      props.onInvited();
    } catch (failure) {
      fail(failure);
    }
  };
  return (
    <div class="flex flex-wrap items-center gap-2 border-b border-panel-3 px-6 py-2" data-bank-invite={props.bank}>
      <TextInput value={phone()} label={translate("settings.memory.hs.banks.phone")} placeholder={translate("settings.memory.hs.banks.phone")} onInput={(value) => (setPhone(value), setFound(null))} />
      <SettingsButton data-invite-lookup="" onClick={() => void lookUp()}>
        {translate("settings.memory.hs.banks.lookup")}
      </SettingsButton>
      <Show when={found()}>
        {(user) => (
          <>
            <span class="text-sm" data-invite-found="">
              {translate("settings.memory.hs.banks.foundUser", { name: user().nickname || user().user_id })}
            </span>
            <SegmentedControl<"read" | "write">
              label={translate("settings.memory.hs.banks.role")}
              value={role()}
              options={[
                { value: "read", label: translate("settings.memory.hs.banks.role.read") },
                { value: "write", label: translate("settings.memory.hs.banks.role.write") },
              ]}
              onChange={setRole}
            />
            <SettingsButton primary data-invite-send="" onClick={() => void invite()}>
              {translate("settings.memory.hs.banks.invite")}
            </SettingsButton>
          </>
        )}
      </Show>
    </div>
  );
}
