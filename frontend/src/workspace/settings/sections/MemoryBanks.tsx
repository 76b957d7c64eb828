// The memory bank manager of the cloud memory service: the personal and shared banks, which of them
// recall draws from, export as a JSON download, import into the current bank, and deleting a
// shared bank with a second click.
import { createSignal, For, Show, type JSX } from "solid-js";
import { agentApi } from "../../../foundation/engine/agentApi";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import { bankExportFileName, bankShortName, createTwoClick } from "../memoryModel";
import { createMembers, InvitePanel, MembersPanel } from "./MemoryBankPanels";
import { ErrorRow, LoadingRow, SettingsButton, SettingsCard, SettingsRow, SettingsSection, Switch, TextInput } from "../widgets";

export interface MemoryBank {
  id: string;
  kind?: string;
  mission?: string;
  canManage?: boolean;
  owner?: string;
}

/** Saves `text` as a download named `name`. */
export function downloadText(name: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const link = Object.assign(document.createElement("a"), { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

export function MemoryBanks(props: { currentBank: string }): JSX.Element {
  const [state, setState] = createSignal<"loading" | "ready" | "error">("loading");
  const [error, setError] = createSignal("");
  const [banks, setBanks] = createSignal<{ own: MemoryBank[]; shared: MemoryBank[] }>({ own: [], shared: [] });
  const [recall, setRecall] = createSignal<string[]>([]);
  const [recallBusy, setRecallBusy] = createSignal(false);
  const fail = (failure: unknown) => showToast(errorText(failure), "error");

  const load = async () => {
    setState("loading");
    try {
      const [list, set] = (await Promise.all([agentApi.memoryBanks!(), agentApi.memoryRecallSet!()])) as [{ banks?: MemoryBank[]; shared?: MemoryBank[] }, { banks?: string[] }];
      const all = list.banks ?? [];
      setBanks({ own: all.filter((bank) => bank.kind !== "shared"), shared: [...all.filter((bank) => bank.kind === "shared"), ...(list.shared ?? [])] });
      setRecall(set.banks ?? []);
      setState("ready");
    } catch (failure) {
      setError(errorText(failure));
      setState("error");
    }
  };
  void load();

  const toggleRecall = async (id: string, on: boolean) => {
    if (recallBusy()) return;
    setRecallBusy(true);
    try {
      const next = on ? [...recall().filter((each) => each !== id), id] : recall().filter((each) => each !== id);
      setRecall(((await agentApi.putMemoryRecallSet!(next)) as { banks?: string[] }).banks ?? next);
    } catch (failure) {
      fail(failure);
    } finally {
      setRecallBusy(false);
    }
  };

  const exportBank = async (id: string) => {
    try {
      downloadText(bankExportFileName(id, new Date()), JSON.stringify(await agentApi.exportMemoryBank!(id), null, 2));
      showToast(translate("settings.memory.hs.banks.exportDone"), "success");
    } catch (failure) {
      fail(failure);
    }
  };

  const importFile = async (file: File) => {
    let data: unknown;
    try {
      data = JSON.parse(await file.text());
    } catch {
      return showToast(translate("settings.memory.hs.banks.importInvalid"), "error");
    }
    try {
      const answer = (await agentApi.importMemoryBank!(props.currentBank, data)) as { imported?: number; skipped?: number };
      showToast(translate("settings.memory.hs.banks.importDone", { imported: answer?.imported ?? 0, skipped: answer?.skipped ?? 0 }), "success");
    } catch (failure) {
      fail(failure);
    }
  };

  const BankRow = (row: { bank: MemoryBank; deletable: boolean }) => {
    const confirm = createTwoClick(3000);
    const [armed, setArmed] = createSignal(false);
    const remove = async () => {
      if (!confirm.press()) {
        setArmed(true);
        setTimeout(() => setArmed(confirm.armed()), 3050);
        return;
      }
      setArmed(false);
      try {
        await agentApi.deleteMemoryBank!(row.bank.id);
        showToast(translate(bankShortName(row.bank.id) === props.currentBank ? "settings.memory.hs.banks.deletedCurrent" : "settings.memory.hs.banks.deleteDone"), "success");
        await load();
      } catch (failure) {
        fail(failure);
      }
    };
    const short = bankShortName(row.bank.id);
    const [panel, setPanel] = createSignal<"members" | "invite" | null>(null);
    const members = createMembers(row.bank.id);
    const openPanel = (which: "members" | "invite") => {
      setPanel(panel() === which ? null : which);
      if (panel() === "members") void members.reload();
    };
    return (
      <>
      <SettingsRow
        attrs={{ "data-memory-bank": row.bank.id }}
        label={short === "zad" ? translate("settings.memory.hs.banks.personalBank") : short}
        tip={[row.bank.mission, row.bank.owner && row.bank.kind === "shared" && !row.bank.canManage ? row.bank.owner : ""].filter(Boolean).join(" · ") || undefined}
      >
        <span class="text-xs text-muted">{translate("settings.memory.hs.banks.recallToggle")}</span>
        <Switch checked={recall().includes(row.bank.id)} disabled={recallBusy()} title={translate("settings.memory.hs.banks.recallToggle")} onChange={(on) => void toggleRecall(row.bank.id, on)} attrs={{ "data-bank-recall": row.bank.id }} />
        <SettingsButton data-bank-export={row.bank.id} onClick={() => void exportBank(row.bank.id)}>
          {translate("settings.memory.hs.banks.export")}
        </SettingsButton>
        <Show when={row.deletable}>
          <SettingsButton data-bank-members-open={row.bank.id} onClick={() => openPanel("members")}>
            {translate("settings.memory.hs.banks.members")}
          </SettingsButton>
        </Show>
        <Show when={row.deletable && row.bank.canManage}>
          <SettingsButton data-bank-invite-open={row.bank.id} onClick={() => openPanel("invite")}>
            {translate("settings.memory.hs.banks.invite")}
          </SettingsButton>
          <SettingsButton danger data-bank-delete={row.bank.id} onClick={() => void remove()}>
            {translate(armed() ? "settings.memory.hs.banks.deleteConfirm" : "common.delete")}
          </SettingsButton>
        </Show>
      </SettingsRow>
      <Show when={panel() === "members"}>
        <MembersPanel bank={row.bank.id} canManage={row.bank.canManage === true} members={members.members} reload={members.reload} />
      </Show>
      <Show when={panel() === "invite"}>
        <InvitePanel bank={row.bank.id} onInvited={() => {
          setPanel("members");
          void members.reload();
        }} />
      </Show>
      </>
    );
  };

  const [newName, setNewName] = createSignal("");
  const createShared = async () => {
    const name = newName().trim();
    if (!name) return;
    try {
      await agentApi.createMemoryBank!(name);
      showToast(translate("settings.memory.hs.banks.createDone"), "success");
      setNewName("");
      await load();
    } catch (failure) {
      fail(failure);
    }
  };

  let picker: HTMLInputElement | undefined;
  return (
    <SettingsSection
      title={translate("settings.memory.hs.banks.title")}
      actions={
        <>
          <span class="text-xs text-muted" data-current-bank="">{props.currentBank}</span>
          <SettingsButton title={translate("settings.memory.hs.banks.importTitle", { bank: props.currentBank })} onClick={() => picker?.click()}>
            {translate("settings.memory.hs.banks.import")}
          </SettingsButton>
          <input
            ref={picker}
            type="file"
            accept="application/json,.json"
            class="hidden"
            data-bank-import=""
            onChange={(event) => {
              const file = event.currentTarget.files?.[0];
              event.currentTarget.value = "";
              if (file) void importFile(file);
            }}
          />
        </>
      }
    >
      <SettingsCard>
        <div class="flex items-center gap-2 border-b border-panel-3 px-4 py-3">
          <TextInput value={newName()} label={translate("settings.memory.hs.banks.createName")} placeholder={translate("settings.memory.hs.banks.createName")} class="flex-1" onInput={setNewName} />
          <SettingsButton data-bank-create="" onClick={() => void createShared()}>
            {translate("settings.memory.hs.banks.createShared")}
          </SettingsButton>
        </div>
        <Show when={state() !== "loading"} fallback={<LoadingRow />}>
          <Show when={state() === "ready"} fallback={<ErrorRow message={`${translate("settings.memory.hs.banks.loadFailed")}：${error()}`} onRetry={() => void load()} />}>
            <Show when={banks().own.length > 0} fallback={<div class="px-4 py-3 text-sm text-muted">{translate("settings.memory.hs.banks.personalEmpty")}</div>}>
              <For each={banks().own}>{(bank) => <BankRow bank={bank} deletable={false} />}</For>
            </Show>
            <Show when={banks().shared.length > 0} fallback={<div class="px-4 py-3 text-sm text-muted">{translate("settings.memory.hs.banks.sharedEmpty")}</div>}>
              <For each={banks().shared}>{(bank) => <BankRow bank={bank} deletable />}</For>
            </Show>
          </Show>
        </Show>
      </SettingsCard>
    </SettingsSection>
  );
}
