// The human check (a slider puzzle) that the daemon asks for before a phone invitation and during
// a share ceremony. `requestHumanProof` opens the one dialog and settles with the proof id, or
// with null when the user backs out or the signed-in account changes.
import { createSignal } from "solid-js";
import { onOwnerChange } from "../../foundation/engine/owner";
import { isPlainRecord } from "../protocol";

export type HumanCheckPurpose = "friend.phone" | "friend.share.code" | "friend.share.finish";

export interface HumanCheckRequest {
  id: number;
  purpose: HumanCheckPurpose;
  target: string;
}

export interface Puzzle {
  id: string;
  image: string;
  width: 320;
  height: 120;
  pieceWidth: 48;
}

export const PUZZLE_WIDTH = 320;
export const PUZZLE_HEIGHT = 120;
export const PIECE_WIDTH = 48;
/** The slider's range: the piece's left edge from 0 to the stage width less the piece. */
export const SLIDER_MAX = PUZZLE_WIDTH - PIECE_WIDTH;
const PNG_DATA_URL = /^data:image\/png;base64,[A-Za-z0-9+/]+={0,2}$/;

/** A `human.begin` answer fit to show, or null (any other shape counts as a failure). */
export function readPuzzle(answer: unknown): Puzzle | null {
  if (!isPlainRecord(answer)) return null;
  const { id, image, width, height, pieceWidth } = answer;
  if (typeof id !== "string" || id === "" || typeof image !== "string" || !PNG_DATA_URL.test(image)) return null;
  if (width !== PUZZLE_WIDTH || height !== PUZZLE_HEIGHT || pieceWidth !== PIECE_WIDTH) return null;
  return { id, image, width, height, pieceWidth } as Puzzle;
}

const [open, setOpen] = createSignal<HumanCheckRequest | null>(null);
let settleOpen: ((proof: string | null) => void) | null = null;
let nextId = 0;

/** The check on screen, if any (the dialog host renders it). */
export const humanCheckRequest = open;

/** Ends the open check with `proof` (null: nothing). A later answer for a closed check is dropped. */
export function settleHumanCheck(id: number, proof: string | null): void {
  if (open()?.id !== id) return;
  const settle = settleOpen;
  settleOpen = null;
  setOpen(null);
  settle?.(proof);
}

export function requestHumanProof(purpose: HumanCheckPurpose, target: string): Promise<string | null> {
  const previous = open();
  if (previous) settleHumanCheck(previous.id, null);
  nextId += 1;
  const request = { id: nextId, purpose, target };
  return new Promise((resolve) => {
    settleOpen = resolve;
    setOpen(request);
  });
}

onOwnerChange(() => {
  const current = open();
  if (current) settleHumanCheck(current.id, null);
});
