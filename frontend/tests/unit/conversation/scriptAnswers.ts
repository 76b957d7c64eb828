import type { ScriptStep } from "../../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";

/** What the tests answer to the scripts' waits, as a client would send it. */
export function SCRIPT_ANSWERS(step: Extract<ScriptStep, { kind: "wait" | "pause" }>): Record<string, unknown> {
  if (step.kind === "pause") return {};
  switch (step.for) {
    case "permission":
      return { decision: "allow" };
    case "question":
      return { answer: [["手机验证码"]] };
    case "prompt":
      return { text: "再补一个测试", clientRequestId: "crid-2" };
    case "abort":
      return {};
  }
}
