// The workspace's frame: sidebar slot, the split of the agent pane and the app pane, the layer of
// standalone pages over them, and the overlays mounted once. It is the root of the window's
// router and keeps the agent pane's own router in step with it.
import { MemoryRouter, useLocation, useNavigate, type RouteSectionProps } from "@solidjs/router";
import LayoutGrid from "lucide-solid/icons/layout-grid";
import Menu from "lucide-solid/icons/menu";
import { createEffect, createMemo, createSignal, on, onCleanup, onMount, Show, untrack, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { SeamView } from "../../foundation/seams/seam";
import { ImageLightbox } from "../../conversation/attachments";
import { WorkspacePermissionDialog } from "../../conversation/workspacePaths";
import { isDesktopRuntime } from "../../foundation/bridge";
import { releaseAgentEventHub, retainAgentEventHub } from "../../foundation/engine";
import { translate } from "../../foundation/i18n";
import { ConfirmDialog, showToast } from "../../foundation/ui";
import { readDeepLink, startDeepLinkListener } from "../deepLinks/deepLinks";
import { claimInvite } from "../deepLinks/inviteClaim";
import { isSettingsRoute, isStandaloneRoute, normalizeAgentPath } from "../routes/paths";
import { createPaneHistory } from "../routes/paneHistory";
import { initialPanePath, planOuterNavigation, planPaneNavigation, reconcilePaths, type OuterNavigation } from "../routes/routerSync";
import { appPaneSeam, frameServicesSeam, GLOBAL_OVERLAY_NAMES, globalOverlaySeams } from "../seams";
import { SplitLayout } from "../split/SplitLayout";
import { PaneRoutes } from "./routes";
import { prefetchSessionList } from "./sessionListPrefetch";
import { sidebarDock } from "../sidebar/dockState";
import { createSidebarWiring } from "../sidebar/sidebarWiring";
import { SidebarSlot } from "../sidebar/SidebarSlot";
import { registerWorkspaceWindowEvents } from "./windowEvents";
import "../workspace.css";

const STANDALONE_BODY_CLASS = "zuvi-standalone-route";

export function WorkspaceFrame(props: RouteSectionProps): JSX.Element {
  const location = useLocation();
  const navigate = useNavigate();
  const outerPath = createMemo(() => normalizeAgentPath(location.pathname + location.search + location.hash));
  const standaloneShown = createMemo(() => isStandaloneRoute(outerPath()));
  // App frames live in a window-wide layer above the workspace; this class hides them while a
  // standalone page covers the pane they are docked over.
  createEffect(() => document.body.classList.toggle(STANDALONE_BODY_CLASS, standaloneShown()));
  onCleanup(() => document.body.classList.remove(STANDALONE_BODY_CLASS));

  const dock = sidebarDock();
  let frameRoot: HTMLDivElement | undefined;
  let slot: HTMLElement | undefined;
  const [agentContent, setAgentContent] = createSignal<HTMLElement>();

  // The window's router moves a microtask after it is asked; until its address changes, the pane
  // must not be pulled back to the old one.
  let outerMoving = false;
  const navigateOuter = (target: OuterNavigation) => {
    if (target.to === untrack(outerPath)) return;
    outerMoving = true;
    navigate(target.to, { replace: target.replace, scroll: target.scroll, state: target.state });
  };
  const navigateFromWindowEvent = (path: string) => navigateOuter(planOuterNavigation(path, untrack(outerPath)));
  const sidebar = createSidebarWiring(dock, {
    frameRoot: () => frameRoot,
    slot: () => slot,
    agentContent,
    standaloneShown: () => untrack(standaloneShown),
    appsPageShown: () => /^\/apps(?=[/?#]|$)/.test(untrack(outerPath)),
    navigate: navigateFromWindowEvent,
  });

  const paneHistory = createPaneHistory(initialPanePath(untrack(outerPath)), (change) => {
    const plan = planPaneNavigation(change.value, change, untrack(outerPath));
    if (plan.setInner) paneHistory.commit({ ...change, value: plan.target });
    // The pane's router already shows the target: put it back where its history stands.
    else queueMicrotask(() => paneHistory.commit({ value: paneHistory.get(), replace: true }));
    if (plan.outer) navigateOuter(plan.outer);
  });
  const [innerPath, setInnerPath] = createSignal(paneHistory.get());
  onCleanup(paneHistory.listen(setInnerPath));

  createEffect(
    on([outerPath, innerPath], ([outer, inner], previous) => {
      if (outerMoving) {
        if (previous && outer === previous[0]) return;
        outerMoving = false;
      }
      const step = reconcilePaths(outer, inner);
      if (step.kind === "replace-outer") navigateOuter({ to: step.to, replace: true });
      else if (step.kind === "replace-inner") paneHistory.commit({ value: step.to, replace: true });
    }),
  );

  const [pendingInvite, setPendingInvite] = createSignal<string | null>(null);
  const handleDeepLink = (link: string) => {
    const action = readDeepLink(link);
    if (!action) return;
    if (action.kind === "card") {
      dock.setFloatOpen(false);
      dock.setDrawerOpen(false);
      navigateFromWindowEvent(action.path);
    } else {
      // Any web page can launch an invite link: the user confirms before a request goes out.
      setPendingInvite(action.token);
    }
  };

  onMount(() => {
    sidebar.start();
    retainAgentEventHub();
    // The prefetch starts first so the sessions list's first reload can take it.
    prefetchSessionList();
    const services = frameServicesSeam.get();
    const stopWorkspaceChanges = services.startWorkspaceChanges();
    const stopTimers = services.startTimerScheduler((text, level, open) => showToast(text, level, open));
    const stopWindowEvents = registerWorkspaceWindowEvents(window, {
      closeFloat: () => dock.setFloatOpen(false),
      closeDrawer: () => dock.setDrawerOpen(false),
      navigate: navigateFromWindowEvent,
      returnToAgentContent: () => navigateOuter({ to: paneHistory.get(), replace: true }),
      outerPath: () => untrack(outerPath),
    });
    services.checkOnboarding();
    const stopDeepLinks = startDeepLinkListener(handleDeepLink);
    onCleanup(() => {
      stopDeepLinks();
      stopWindowEvents();
      stopTimers();
      stopWorkspaceChanges();
      releaseAgentEventHub();
    });
  });

  const inShell = isDesktopRuntime();

  return (
    <div ref={frameRoot} class="tovu-agent" data-in-shell={inShell ? "" : undefined}>
      <Show when={!inShell}>
        <header class="tovu-agent-topbar">
          <button
            type="button"
            class="tovu-agent-topbar-button"
            aria-expanded={dock.visible()}
            aria-controls="zuvi-agent-sidebar"
            title={translate(dock.visible() ? "nav.closeMenu" : "nav.openMenu")}
            aria-label={translate(dock.visible() ? "nav.closeMenu" : "nav.openMenu")}
            onClick={() => dock.toggle()}
          >
            <Menu size={16} aria-hidden="true" />
          </button>
          <button
            type="button"
            class="tovu-agent-topbar-button tovu-agent-topbar-apps"
            onClick={() => window.dispatchEvent(new CustomEvent("zuvi:open-apps", { detail: { tab: "all" } }))}
          >
            <LayoutGrid size={15} aria-hidden="true" />
            <span>{translate("layout.allApps")}</span>
          </button>
        </header>
      </Show>
      <div class="tovu-agent-body">
        <SidebarSlot dock={dock} wiring={sidebar} path={outerPath()} navigate={navigateFromWindowEvent} ref={(element) => (slot = element)} />
        <main class="tovu-agent-main" aria-hidden={dock.modalDrawer() ? "true" : undefined} inert={dock.modalDrawer()}>
          <SplitLayout
            agentPane={
              <div
                ref={setAgentContent}
                class="tovu-agent-content"
                data-agent-content-route={innerPath()}
                aria-hidden={standaloneShown() ? "true" : undefined}
                inert={standaloneShown()}
              >
                <MemoryRouter history={paneHistory} explicitLinks preload={false}>
                  <PaneRoutes />
                </MemoryRouter>
              </div>
            }
            appPane={<SeamView seam={appPaneSeam} props={{}} />}
          />
          <Show when={standaloneShown()}>
            <div class="tovu-agent-standalone" data-agent-standalone-route={outerPath()} data-settings-route={isSettingsRoute(outerPath()) ? "" : undefined}>
              {props.children}
            </div>
          </Show>
        </main>
      </div>
      <WorkspacePermissionDialog />
      {/* The window's one image viewer: transcript, stored, inline and Markdown images and the
          composers' attachments all open it. */}
      <ImageLightbox />
      {GLOBAL_OVERLAY_NAMES.map((name) => (
        <Dynamic component={globalOverlaySeams[name].get()} standaloneRoute={standaloneShown()} />
      ))}
      <Show when={pendingInvite()}>
        {(token) => (
          <ConfirmDialog
            title={translate("invite.confirmTitle")}
            message={translate("invite.confirmMessage")}
            confirmLabel={translate("invite.confirmAction")}
            onConfirm={() => void claimInvite(token(), (text, level) => showToast(text, level))}
            onClose={() => setPendingInvite(null)}
          />
        )}
      </Show>
    </div>
  );
}
