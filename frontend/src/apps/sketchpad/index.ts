// The sketchpad: what it offers the rest of the window. The editor itself loads on demand.
export type { Board, Stroke, StrokeTool } from "./board";
export { closeSketchpad, handOverSketch, openSketchpad, sketchpadOpen, takeSketch, waitingSketch, type SketchPicture } from "./handOver";
export { SketchpadOverlay, type SketchpadOverlayProps } from "./SketchpadOverlay";
