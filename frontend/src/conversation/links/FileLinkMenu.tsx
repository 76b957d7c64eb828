// The context menu of file links, mounted once per window: it opens where any view asked for it
// through the "zuvi:file-link-menu" event. It also hosts the question asked before a link opens
// a runnable file.
import { createSignal, onCleanup, onMount, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { openExternalTargetSeam } from "../seams/appSeams";
import { listMenuSeam, type ListMenuProps } from "../seams/listMenuSeam";
import { runFileLinkAction, type OpenExternalTarget } from "./fileLinkActions";
import { currentFileLinkMenuItems, FILE_LINK_MENU_EVENT, type FileLinkMenuItem, type FileLinkMenuRequest } from "./fileLinkMenu";
import { RunnableOpenPrompt } from "./RunnableOpenPrompt";

export interface FileLinkMenuProps {
  /** The daemon's open-external service; the apps client's by default. */
  openExternalTarget?: OpenExternalTarget;
}

interface OpenMenu {
  request: FileLinkMenuRequest;
  items: FileLinkMenuItem[];
}

/** The event's detail when it is a usable request: a path and a finite point. */
export function readFileLinkMenuRequest(detail: unknown): FileLinkMenuRequest | null {
  if (!detail || typeof detail !== "object") return null;
  const { path, line, x, y } = detail as Record<string, unknown>;
  if (typeof path !== "string" || path.trim() === "") return null;
  if (typeof x !== "number" || typeof y !== "number" || !Number.isFinite(x) || !Number.isFinite(y)) return null;
  const validLine = typeof line === "number" && Number.isInteger(line) && line >= 1 ? line : undefined;
  return { path, line: validLine, x, y };
}

export function FileLinkMenu(props: FileLinkMenuProps): JSX.Element {
  const [open, setOpen] = createSignal<OpenMenu | null>(null);

  onMount(() => {
    const onRequest = (event: Event) => {
      const request = readFileLinkMenuRequest((event as CustomEvent).detail);
      // Where the files are is decided when the menu opens: the services may have moved since.
      if (request) setOpen({ request, items: currentFileLinkMenuItems() });
    };
    window.addEventListener(FILE_LINK_MENU_EVENT, onRequest);
    onCleanup(() => window.removeEventListener(FILE_LINK_MENU_EVENT, onRequest));
  });

  const close = () => setOpen(null);
  // The sessions list's own menu component.
  const Menu = (menuProps: ListMenuProps) => listMenuSeam.get()(menuProps);
  const openExternalTarget: OpenExternalTarget = (action, target) =>
    (props.openExternalTarget ?? openExternalTargetSeam.get())(action, target);

  return (
    <>
      <Show when={open()} keyed>
        {(menu) => (
          <Menu
            x={menu.request.x}
            y={menu.request.y}
            label={translate("session.fileMenu.label")}
            onClose={close}
            items={menu.items.map((id) => ({
              id,
              label: translate(`session.fileMenu.${id}`),
              onSelect: () => {
                close();
                void runFileLinkAction(id, menu.request, openExternalTarget);
              },
            }))}
          />
        )}
      </Show>
      <RunnableOpenPrompt />
    </>
  );
}
