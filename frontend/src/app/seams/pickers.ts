// The model picker, for the views that reach it through their seam.
import type { JSX } from "solid-js";
import { ModelPicker } from "../../conversation/pickers";
import { modelPickerSeam, type ModelPickerProps } from "../../conversation/seams";

modelPickerSeam.fill(ModelPicker as unknown as (props: ModelPickerProps) => JSX.Element);
