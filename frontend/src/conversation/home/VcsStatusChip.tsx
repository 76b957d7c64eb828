// Version-control chips of the current workspace: one pill per repository with its branch.
import GitBranch from "lucide-solid/icons/git-branch";
import { For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";

export interface VcsRepository {
  type: string;
  name: string;
  branch: string;
  root: string;
}

/** The branch text: the branch for git, "p4:" + branch for p4, "svn" for svn. */
export function vcsBranchText(repo: VcsRepository): string {
  if (repo.type === "p4") return `p4:${repo.branch}`;
  if (repo.type === "svn") return "svn";
  return repo.branch;
}

/** The repositories of an answer of the engine's version-control read; malformed rows go. */
export function vcsRepositories(answer: unknown): VcsRepository[] {
  const list = (answer as { vcs?: unknown } | null)?.vcs;
  if (!Array.isArray(list)) return [];
  return list.flatMap((row) => {
    const r = row as Record<string, unknown>;
    const text = (value: unknown) => (typeof value === "string" ? value : "");
    return r && text(r.type) && text(r.root) ? [{ type: text(r.type), name: text(r.name), branch: text(r.branch), root: text(r.root) }] : [];
  });
}

export function VcsStatusChip(props: { repo: VcsRepository; variant?: "full" | "plain"; compact?: boolean }): JSX.Element {
  const branch = () => vcsBranchText(props.repo);
  const full = () => (props.variant ?? "full") === "full";
  const label = () =>
    full() ? `${props.repo.type} · ${props.repo.name} · ${branch()} · ${props.repo.root}` : `${props.repo.type} · ${props.repo.root}`;
  return (
    <span
      class="tovu-vcs-chip"
      classList={{ "tovu-vcs-chip-compact": Boolean(props.compact) }}
      title={label()}
      aria-label={full() ? label() : undefined}
      aria-hidden={props.compact ? "true" : undefined}
      data-status-key={`vcs:${props.repo.type}:${props.repo.root}`}
    >
      <GitBranch size={12} aria-hidden="true" />
      <span class="tovu-vcs-chip-name">{props.repo.name}</span>
      <span class="tovu-vcs-chip-branch">{branch()}</span>
    </span>
  );
}

export function VcsStatusList(props: { repositories: readonly VcsRepository[] }): JSX.Element {
  return (
    <Show when={props.repositories.length > 0}>
      <div class="tovu-vcs-list" role="list" aria-label={translate("home.vcsList")}>
        <For each={props.repositories}>{(repo) => <span role="listitem"><VcsStatusChip repo={repo} /></span>}</For>
      </div>
    </Show>
  );
}
