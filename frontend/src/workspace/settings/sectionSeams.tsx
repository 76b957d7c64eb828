// Where the settings sections built elsewhere plug in: each shows what will come until its owner
// fills it. The dependency store and its diagnostics come with the local-dependencies work.
import type { JSX } from "solid-js";
import { createSeam, placeholderCall, SeamPlaceholder, type Seam } from "../../foundation/seams/seam";
import type { SettingsSectionId } from "./sectionTable";

type SectionView = () => JSX.Element;

const LATER_SECTIONS = ["providers"] as const;
export type LaterSectionId = (typeof LATER_SECTIONS)[number];

export const laterSectionSeams = Object.fromEntries(
  LATER_SECTIONS.map((id) => [
    id,
    createSeam<SectionView>(`SettingsSection:${id}`, "component", `the ${id} settings`, () => (
      <SeamPlaceholder seam={`SettingsSection:${id}`} coming={`Coming here: the ${id} settings.`} />
    )),
  ]),
) as Record<LaterSectionId, Seam<SectionView>>;

export const isLaterSection = (id: SettingsSectionId): id is LaterSectionId => Object.hasOwn(laterSectionSeams, id);

/** One local dependency as the dependency store reports it. */
export interface DependencyEntry {
  id: string;
  label: string;
  state: string;
  /** Download progress 0-100; negative or absent while unknown. */
  percent?: number;
  message?: string;
  error?: string;
  attempts?: number;
}

export interface DependencyStore {
  /** Starts reading and following the dependencies; calling it again does nothing. */
  start(): void;
  /** The known dependencies, or null before the first answer. */
  dependencies(): DependencyEntry[] | null;
  /** Whether the last read failed. */
  lastReadFailed(): boolean;
  reload(): void;
  retry(id: string): Promise<void>;
}

/** Until the store lands it knows no dependencies; the section shows a placeholder instead. */
export const dependencyStoreSeam = createSeam<DependencyStore>("settingsDependencyStore", "functions", "the local dependency store", {
  start: () => {},
  dependencies: () => null,
  lastReadFailed: () => false,
  reload: () => {},
  retry: () => placeholderCall("settingsDependencyStore", "the local dependency store"),
});

/** The core diagnostic banner and the undoable antivirus exclusions, above the list. */
export const dependencyDiagnosticsSeam = createSeam<() => JSX.Element>("DependencyDiagnostics", "component", "the dependency diagnostics", () => null);
/** The disk and source details and the repair actions of a memory component. */
export const memoryComponentDetailsSeam = createSeam<(props: { entry: DependencyEntry }) => JSX.Element>(
  "MemoryComponentDetails",
  "component",
  "the memory component details",
  () => null,
);
