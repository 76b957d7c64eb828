import { describe, expect, it } from "vitest";
import { modelRowFacts } from "../../../../../src/workspace/settings/providers/modelTable";
import type { Model } from "../../../../../src/workspace/settings/providers/providersModel";

const model = (extra: Partial<Model>): Model => ({ providerId: "p", modelId: "m", ...extra });
const caps = { vision: true, reasoningLevels: ["low", "high"], contextLimit: 128000 };

describe("models table row", () => {
  it.each([
    ["known capabilities", model({ capabilitySource: "declared", capabilities: caps }), { vision: true, reasoningLevels: 2, context: "128k", maximum: null }],
    ["a larger maximum window", model({ capabilities: caps, maxContextWindow: 1_048_576 }), { vision: true, reasoningLevels: 2, context: "128k", maximum: "1M" }],
    ["a maximum not above the limit", model({ capabilities: caps, maxContextWindow: 128000 }), { vision: true, reasoningLevels: 2, context: "128k", maximum: null }],
    ["unverified thinking", model({ capabilities: caps, thinkingUnverified: true }), { vision: true, reasoningLevels: null, context: "128k", maximum: null }],
    ["no levels and no limit", model({ capabilities: { vision: false, reasoningLevels: [] } }), { vision: false, reasoningLevels: null, context: "-", maximum: null }],
    ["an unknown source", model({ capabilitySource: "unknown", capabilities: caps, maxContextWindow: 400000 }), { vision: false, reasoningLevels: null, context: null, maximum: null }],
    ["no capabilities", model({}), { vision: false, reasoningLevels: null, context: null, maximum: null }],
  ])("%s", (_name, input, facts) => {
    expect(modelRowFacts(input)).toEqual(facts);
  });
});
