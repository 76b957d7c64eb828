// Plugs the sketchpad into the workspace: the composers' seam (open, and the hand-over slot) and
// the global overlay, told whether the home model can see images.
import { findModel, homeSelection } from "../../conversation/homeModel";
import { sketchpadSeam } from "../../conversation/seams";
import { globalOverlaySeams, type GlobalOverlayProps } from "../../workspace/seams";
import { openSketchpad, SketchpadOverlay, takeSketch, waitingSketch } from "../../apps/sketchpad";

const homeModelBlind = () => findModel(homeSelection.models(), homeSelection.selection())?.capabilities?.vision === false;

sketchpadSeam.fill({ open: openSketchpad, waiting: waitingSketch, take: takeSketch });
globalOverlaySeams.SketchpadOverlay.fill((props: GlobalOverlayProps) => (
  <SketchpadOverlay standaloneRoute={props.standaloneRoute} visionUnsupported={homeModelBlind} />
));
