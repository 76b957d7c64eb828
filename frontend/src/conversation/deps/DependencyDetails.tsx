// The disk line and the download sources of one dependency.
import { For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { mebibytes } from "./readiness";
import type { Dependency } from "./types";

export function diskLine(disk: NonNullable<Dependency["disk"]>): string {
  const free = disk.capacityKnown ? `${mebibytes(disk.freeBytes)} MiB` : translate("settings.deps.capacityUnknown");
  return `${disk.path} · ${translate("settings.deps.disk", { free, need: `${mebibytes(disk.requiredBytes)} MiB` })}`;
}

export function DependencyDetails(props: { dependency: Dependency }): JSX.Element {
  return (
    <div class="flex flex-col gap-0.5 text-xs text-muted" data-testid="dependency-details">
      <Show when={props.dependency.disk}>{(disk) => <div data-testid="dependency-disk">{diskLine(disk())}</div>}</Show>
      <For each={props.dependency.sources ?? []}>
        {(source) => (
          <div>
            {source.label}{" "}
            <a class="text-accent underline" href={source.url} target="_blank" rel="noreferrer">
              {source.url}
            </a>
          </div>
        )}
      </For>
    </div>
  );
}
