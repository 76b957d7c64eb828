// The sketchpad's place among the workspace's global overlays: the editor while the sketchpad is
// open, nothing otherwise. A standalone page (settings, apps, ...) closes it.
import { createEffect, lazy, Show, Suspense, type JSX } from "solid-js";
import { closeSketchpad, sketchpadOpen } from "./handOver";

const Sketchpad = lazy(() => import("./Sketchpad"));

export interface SketchpadOverlayProps {
  standaloneRoute: boolean;
  /** Whether the home model says it cannot see images. */
  visionUnsupported?: () => boolean;
}

export function SketchpadOverlay(props: SketchpadOverlayProps): JSX.Element {
  createEffect(() => {
    if (props.standaloneRoute && sketchpadOpen()) closeSketchpad();
  });
  return (
    <Show when={sketchpadOpen() && !props.standaloneRoute}>
      <Suspense>
        <Sketchpad onClose={closeSketchpad} visionUnsupported={props.visionUnsupported} />
      </Suspense>
    </Show>
  );
}
