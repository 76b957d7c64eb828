// The sessions list: a virtual list of workspace, session and helper rows, with the session and
// workspace menus and the rename and delete dialogs. Errors of every action become toasts.
import { useNavigate } from "@solidjs/router";
import { Pin, Plus, Trash2 } from "lucide-solid";
import { createSignal, Match, onCleanup, onMount, Show, Switch, type JSX } from "solid-js";
import { VList } from "virtua/solid";
import { prefetchLastPage } from "../../foundation/engine";
import { currentLanguage } from "../../foundation/i18n";
import { ConfirmDialog } from "../../foundation/ui/ConfirmDialog";
import { sessionPath } from "../../conversation/sessionPage/sessionPaths";
import { PromptDialog } from "../../foundation/ui/PromptDialog";
import { showToast } from "../../foundation/ui/toast";
import { isGroupFolded, statusDot, statusDotClass, type SessionRow } from "./groups";
import { ListMenu } from "./ListMenu";
import { pendingRequestCounter } from "./pendingRequests";
import { isPinned, markRead, readAt, togglePin } from "./pinsAndReads";
import { formatDateTime, formatRelativeTime } from "./relativeTime";
import type { SessionSummary } from "./sessionListStore";
import { sessionsList } from "./sessionsListModel";
import { sessionText as t } from "./texts";
import "./sessions.css";

export const ROW_HEIGHT = 32;
export const OVERSCAN_ROWS = 5;
export const SESSION_MENU_EVENT = "zuvi:session-menu";

type MenuTarget = { kind: "session"; session: SessionSummary } | { kind: "workspace"; path: string; pinned: boolean };
type MenuRequest = MenuTarget & { x: number; y: number };

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const toastError = (error: unknown) => showToast(errorText(error), "error");
const title = (s: SessionSummary) => (typeof s.title === "string" && s.title.trim() ? s.title : t("nav.untitled"));

function useNavigateOrLocation(): (path: string) => void {
  try {
    const navigate = useNavigate();
    return (path) => navigate(path);
  } catch {
    // Outside a router (a standalone list) the window address moves instead.
    return (path) => window.history.pushState(null, "", `/agent${path}`);
  }
}

export function SessionsList(): JSX.Element {
  const list = sessionsList();
  const navigate = useNavigateOrLocation();
  const [menu, setMenu] = createSignal<MenuRequest | null>(null);
  const [renaming, setRenaming] = createSignal<SessionSummary | null>(null);
  const [deleting, setDeleting] = createSignal<SessionSummary | null>(null);
  let switching = false;

  // Other views open a session's menu at a point through the row-menu seam.
  onMount(() => {
    const onMenuRequest = (event: Event) => {
      const { sessionId, x, y } = (event as CustomEvent<{ sessionId: string; x: number; y: number }>).detail;
      const session = list.store().entries.get(sessionId)?.summary;
      if (session) setMenu({ kind: "session", session, x, y });
    };
    window.addEventListener(SESSION_MENU_EVENT, onMenuRequest);
    onCleanup(() => window.removeEventListener(SESSION_MENU_EVENT, onMenuRequest));
  });

  const openSession = (session: SessionSummary) => {
    markRead(session.id);
    navigate(sessionPath(session.id));
  };

  const newSessionIn = async (path: string) => {
    if (switching) return;
    switching = true;
    try {
      await list.workspace.switchWorkspace(path);
      navigate("/");
    } catch (error) {
      toastError(error);
    } finally {
      switching = false;
    }
  };

  const toggleFolded = (path: string) => {
    const group = list.groups().find((g) => g.path === path);
    if (!group) return;
    list.patchWorkspaceMeta(path, { folded: !isGroupFolded(group, list.snapshot().at) }).catch(toastError);
  };

  const menuItems = () => {
    const request = menu();
    if (!request) return [];
    if (request.kind === "session") {
      const session = request.session;
      return [
        { id: "pin", label: t(isPinned(session.id) ? "nav.unpinSession" : "nav.pinSession"), onSelect: () => void togglePin(session.id) },
        { id: "rename", label: t("nav.renameSession"), onSelect: () => setRenaming(session) },
        { id: "delete", label: t("nav.deleteSession"), danger: true, onSelect: () => setDeleting(session) },
      ];
    }
    const { path, pinned } = request;
    return [
      {
        id: "pin", label: t(pinned ? "workspace.unpin" : "workspace.pin"),
        onSelect: () => void list.patchWorkspaceMeta(path, { pinned: pinned ? null : Date.now() }).catch(toastError),
      },
      { id: "remove", label: t("workspace.remove"), danger: true, onSelect: () => void list.patchWorkspaceMeta(path, { removed: true }).catch(toastError) },
    ];
  };

  const contextMenu = (event: MouseEvent, request: MenuTarget) => {
    event.preventDefault();
    setMenu({ ...request, x: event.clientX, y: event.clientY });
  };

  const SessionRowView = (props: { row: Extract<SessionRow, { kind: "session" }> }) => {
    const s = () => props.row.session;
    const dot = () => statusDot(s(), pendingRequestCounter().pendingRequestCount(s().id), readAt(s().id));
    const updated = () => (typeof s().updatedAt === "number" ? s().updatedAt! : 0);
    const lastActivity = () => {
      const text = formatDateTime(updated());
      return updated() > 0 && updated() < Date.now() ? `${text} (${formatRelativeTime(updated(), Date.now(), currentLanguage())})` : text;
    };
    return (
      <div class="tovu-session-row group" data-session-id={s().id} data-dot={dot()}>
        <a
          href={`/agent/session/${encodeURIComponent(s().id)}`}
          class="tovu-session-link"
          onClick={(event) => {
            event.preventDefault();
            openSession(s());
          }}
          onPointerDown={() => prefetchLastPage(s().id)}
          onContextMenu={(event) => contextMenu(event, { kind: "session", session: s() })}
        >
          <span class={`tovu-dot ${statusDotClass(dot())}`} title={dot() === "ask" ? t("nav.pendingInteraction") : undefined} />
          <Show when={isPinned(s().id)}>
            <Pin size={12} class="shrink-0 opacity-70" data-pinned="" />
          </Show>
          <span class="tovu-session-title">{title(s())}</span>
          <Show when={props.row.tag}>
            <span class="tovu-session-tag">{props.row.tag}</span>
          </Show>
        </a>
        <button type="button" class="tovu-session-delete" title={t("nav.deleteSession")} aria-label={t("nav.deleteSession")} onClick={() => setDeleting(s())}>
          <Trash2 size={12} />
        </button>
        <div class="tovu-session-tooltip" role="tooltip">
          <div class="font-medium">{title(s())}</div>
          <div>{`${t("nav.created")}: ${formatDateTime(s().createdAt)}`}</div>
          <div>{`${t("nav.lastActivity")}: ${lastActivity()}`}</div>
        </div>
      </div>
    );
  };

  const RowView = (props: { row: SessionRow }) => (
    <div style={{ height: `${ROW_HEIGHT}px` }} data-row-key={props.row.key} data-row-kind={props.row.kind}>
      <Switch>
        <Match when={props.row.kind === "session" && props.row}>{(row) => <SessionRowView row={row()} />}</Match>
        <Match when={props.row.kind === "workspace" && props.row}>
          {(row) => (
            <div
              class="tovu-workspace-row"
              data-folded={row().folded ? "" : undefined}
              data-current={row().isCurrent ? "" : undefined}
              onContextMenu={(event) => contextMenu(event, { kind: "workspace", path: row().path, pinned: row().pinned })}
            >
              <button type="button" class="tovu-workspace-name" title={row().path} onClick={() => toggleFolded(row().path)}>
                <Show when={row().pinned}>
                  <Pin size={12} class="shrink-0 opacity-70" />
                </Show>
                <span class="truncate">{row().name}</span>
                <span class="tovu-workspace-count">{row().count}</span>
              </button>
              <button
                type="button"
                class="tovu-workspace-new"
                title={`${t("nav.newSession")} · ${row().name}`}
                aria-label={`${t("nav.newSession")} · ${row().name}`}
                onClick={() => void newSessionIn(row().path)}
              >
                <Plus size={14} />
              </button>
            </div>
          )}
        </Match>
        <Match when={props.row.kind === "more" && props.row}>
          {(row) => (
            <button type="button" class="tovu-list-more" onClick={() => list.toggleExpanded(row().workspace)}>
              {row().expanded ? t("nav.groupCollapse") : t("nav.groupMore", { count: row().hidden })}
            </button>
          )}
        </Match>
        <Match when={props.row.kind === "hidden-workspaces" && props.row}>
          {(row) => (
            <button type="button" class="tovu-list-more" onClick={() => list.toggleShowHidden()}>
              {row().expanded ? t("nav.hideOlderWorkspaces") : t("nav.showOlderWorkspaces", { groups: row().groups, sessions: row().sessions })}
            </button>
          )}
        </Match>
        <Match when={props.row.kind === "empty"}>
          <div class="tovu-list-empty">{t("nav.empty")}</div>
        </Match>
      </Switch>
    </div>
  );

  return (
    <div class="tovu-sessions-list" data-sessions-list="" data-loaded={list.loaded() ? "" : undefined}>
      <VList data={list.rows()} itemSize={ROW_HEIGHT} bufferSize={ROW_HEIGHT * OVERSCAN_ROWS} class="tovu-sessions-scroll">
        {(row) => <RowView row={row} />}
      </VList>
      <Show when={menu()}>
        {(request) => (
          <ListMenu
            x={request().x}
            y={request().y}
            label={t(request().kind === "session" ? "nav.sessionMenu" : "nav.workspaceMenu")}
            items={menuItems()}
            onClose={() => setMenu(null)}
          />
        )}
      </Show>
      <Show when={renaming()}>
        {(session) => (
          <PromptDialog
            title={t("nav.renameTitle")}
            initial={typeof session().title === "string" ? session().title : ""}
            onSubmit={(text) => void list.renameSession(session().id, text).catch(toastError)}
            onClose={() => setRenaming(null)}
          />
        )}
      </Show>
      <Show when={deleting()}>
        {(session) => (
          <ConfirmDialog
            title={t("nav.deleteSession")}
            message={t("nav.deleteConfirmMessage", { title: title(session()) })}
            confirmLabel={t("common.delete")}
            onConfirm={() => void list.deleteSession(session().id).catch(toastError)}
            onClose={() => setDeleting(null)}
          />
        )}
      </Show>
    </div>
  );
}

export default SessionsList;
