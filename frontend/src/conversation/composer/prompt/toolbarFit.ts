// How the composer's toolbar fits its row: the optional settings group and the polish slot fold
// away first, then the workspace chip steps down through its display levels.
import type { WorkspaceChipFit } from "../../pickers";

export interface ToolbarMeasures {
  /** The toolbar row's width. */
  row: number;
  /** The optional settings group (pickers, recording level); 0 when empty. */
  optional: number;
  /** The actions (microphone, send). */
  actions: number;
  /** The polish slot; 0 when empty. */
  polish: number;
  /** The workspace chip drawn at its four levels. */
  chipWidths: readonly number[];
}

export interface ComposerToolbarFit {
  /** The optional group and the polish slot are hidden. */
  collapsed: boolean;
  /** Normal (32 px "+" and 8 px gaps) or tight (28 and 4) spacing. */
  tight: boolean;
  chip: WorkspaceChipFit;
}

const ROW_PADDING = 12;
const NORMAL = { plus: 32, gap: 8 };
const TIGHT = { plus: 28, gap: 4 };
const FALLBACK_CHIP: WorkspaceChipFit = { level: 3, tight: true, hideWorkspace: true };

export const UNMEASURED_TOOLBAR_FIT: ComposerToolbarFit = { collapsed: false, tight: false, chip: { level: 0 } };

export function fitComposerToolbar(m: ToolbarMeasures): ComposerToolbarFit {
  const available = m.row - ROW_PADDING;
  const right = m.optional + m.actions + (m.optional > 0 ? 8 : 0);
  const compactPlus = TIGHT.plus + (m.polish > 0 ? m.polish + 4 : 0);
  if (right + compactPlus > available) return { collapsed: true, tight: true, chip: FALLBACK_CHIP };
  // Until the chip has reported its widths it shows at its first level.
  if (m.chipWidths.length < 4) return UNMEASURED_TOOLBAR_FIT;
  for (let level = 0; level < 4; level += 1) {
    const width = m.chipWidths[level]!;
    const spacing = level === 0 ? NORMAL : TIGHT;
    const polish = m.polish > 0 ? m.polish + spacing.gap : 0;
    if (right + spacing.plus + spacing.gap + polish + width <= available) {
      return { collapsed: false, tight: level > 0, chip: level === 0 ? { level } : { level, tight: true } };
    }
  }
  return { collapsed: false, tight: true, chip: FALLBACK_CHIP };
}
