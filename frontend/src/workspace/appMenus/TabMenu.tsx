// The tab menu of an app tab: its entries in their fixed order, each shown only when it applies,
// the "close …" entries counting the app tabs they concern, and the "更多" submenu whose uninstall
// asks for a second click (forgotten when the pointer leaves the submenu).
import { createSignal, For, Show, type JSX } from "solid-js";
import { isDesktopRuntime } from "../../foundation/bridge";
import type { AppMenuController } from "./appMenuController";
import type { TabMenuAction } from "./menuRules";
import { MenuFrame } from "./MenuFrame";

interface ItemProps {
  label: JSX.Element;
  title?: string;
  danger?: boolean;
  disabled?: boolean;
  action?: TabMenuAction;
  onSelect?: () => void;
  run(action: TabMenuAction): void;
}

function Item(props: ItemProps): JSX.Element {
  return (
    <button
      type="button"
      role="menuitem"
      class="zuvi-app-menu-item"
      classList={{ "zuvi-app-menu-item--danger": props.danger === true }}
      data-action={props.action}
      title={props.title}
      disabled={props.disabled}
      aria-disabled={props.disabled ? "true" : undefined}
      on:click={() => {
        if (props.disabled) return;
        if (props.onSelect) props.onSelect();
        else if (props.action) props.run(props.action);
      }}
    >
      {props.label}
    </button>
  );
}

const Divider = () => <div class="zuvi-app-menu-divider" role="separator" />;

export function TabMenu(props: { menus: AppMenuController; pluginId: string; x: number; y: number }): JSX.Element {
  const menus = props.menus;
  const facts = () => menus.tabFacts(props.pluginId);
  const run = (action: TabMenuAction) => menus.run(action);
  const [moreOpen, setMoreOpen] = createSignal(false);
  const [confirmUninstall, setConfirmUninstall] = createSignal(false);
  const [moreLeft, setMoreLeft] = createSignal(false);
  let moreRow: HTMLDivElement | undefined;

  const openMore = () => {
    // The submenu opens to the left when the right edge of the window leaves it no room.
    const rect = moreRow?.getBoundingClientRect();
    setMoreLeft(rect !== undefined && rect.right + 180 > document.documentElement.clientWidth);
    setMoreOpen(true);
  };
  const leaveSubmenu = () => setConfirmUninstall(false);
  const manages = () => {
    const open = menus.menu();
    return open?.mode === "tab" && menus.managesApp(props.pluginId, open.ownerContext);
  };
  const counts = () => facts().counts;

  return (
    <MenuFrame x={props.x} y={props.y} kind="tab" label={facts().name} layoutKey={`${manages()}:${facts().hasSource}:${facts().update !== undefined}`} onClose={menus.closeMenu}>
      <div class="zuvi-app-menu-header">{facts().name}</div>
      <Item
        run={run}
        label={facts().favorite ? <><span aria-hidden="true">✓ </span>取消收藏</> : "收藏应用"}
        onSelect={() => {
          menus.closeMenu();
          menus.toggleFavorite(props.pluginId);
        }}
      />
      <Show when={facts().canTip}>
        <Item run={run} action="tip" label="🎁 打赏作者" title="给作者打赏积分，支持 TA 的创作" />
        <Divider />
      </Show>
      <Show when={facts().providers}>
        <Item run={run} action="ai-settings" label="AI 设置" />
      </Show>
      <Show when={manages()}>
        <Item run={run} action="manage-access" label="🔒 应用权限管理" title="管理该应用的公开/私有与授权用户（邀请、移除）" />
      </Show>
      <Item run={run} action="refresh" label="刷新" />
      <Item
        run={run}
        action="preview-mobile"
        disabled={!facts().hasMobile}
        label={facts().mobileOn ? <><span aria-hidden="true">✓ </span>切回 PC 版</> : "预览移动端"}
        title={!facts().hasMobile ? "此应用暂无移动版" : facts().mobileOn ? "切回桌面（PC）版视图，移动预览保持后台不重载" : "在 390×844 手机框中预览该应用的移动版"}
      />
      <Item run={run} action="update-deps" label="更新依赖" title="重新安装该应用声明的 npm 依赖（依赖缺失导致应用报错时用）" />
      <Show when={facts().update}>
        {(update) => (
          <Item
            run={run}
            action="update"
            disabled={facts().updating}
            title={`当前 ${update().localVersion}，新版 ${update().latestVersion}`}
            label={
              <>
                <span class="zuvi-app-menu-dot" aria-hidden="true">1</span>
                {facts().updating ? "更新中..." : `更新到 ${update().latestVersion}`}
              </>
            }
          />
        )}
      </Show>
      <Item run={run} action="open-in-browser" label="在浏览器打开" title="用系统浏览器直接打开该应用页面" />
      <Show when={isDesktopRuntime()}>
        <Item run={run} action="popout" label="弹出为新窗口" title="将该应用弹出为独立窗口（可拖到副屏；拖回主窗标签条即归位）" />
      </Show>
      <Show when={facts().hasSource}>
        <Item run={run} action="reveal-source" label="导航到源码" title="在文件管理器中打开该应用的本地源码目录" />
      </Show>
      <Show when={facts().status === "foreground"}>
        <Item run={run} action="background" label="后台运行" />
      </Show>
      <Show when={facts().status !== "stopped"}>
        <Item run={run} action="hibernate" label="休眠" />
      </Show>
      <Divider />
      <Item run={run} action="close" label="关闭" danger />
      <For each={[["close-left", "关闭左侧所有", counts().left], ["close-right", "关闭右侧所有", counts().right], ["close-others", "关闭其他应用", counts().others]] as const}>
        {([action, text, count]) => <Item run={run} action={action} label={`${text} (${count})`} disabled={count === 0} />}
      </For>
      <Divider />
      <div
        ref={moreRow}
        class="zuvi-app-menu-more"
        onPointerEnter={openMore}
        onPointerLeave={() => {
          setMoreOpen(false);
          leaveSubmenu();
        }}
      >
        <button type="button" role="menuitem" class="zuvi-app-menu-item" aria-haspopup="menu" aria-expanded={moreOpen()} data-action="more" on:click={openMore}>
          <span>更多</span>
          <span class="zuvi-app-menu-caret" aria-hidden="true">▶</span>
        </button>
        <Show when={moreOpen()}>
          <div role="menu" class="zuvi-app-menu zuvi-app-submenu" classList={{ "zuvi-app-submenu--left": moreLeft() }} data-app-submenu="" onPointerLeave={leaveSubmenu}>
            <Item run={run} action="disable" label="禁用" danger />
            <Item
              run={run}
              action="uninstall"
              label={confirmUninstall() ? "确认卸载？（不可恢复）" : "卸载"}
              title="彻底卸载该应用（删除安装目录与本地数据，不可恢复）"
              danger
              onSelect={() => {
                if (confirmUninstall()) run("uninstall");
                else setConfirmUninstall(true);
              }}
            />
          </div>
        </Show>
      </div>
    </MenuFrame>
  );
}
