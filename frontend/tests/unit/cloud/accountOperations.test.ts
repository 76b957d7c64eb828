import { describe, expect, it } from "vitest";
import { ACCOUNT_OPERATIONS, accountOperationPath } from "../../../src/foundation/cloud/accountOperations";

describe("account operation registry", () => {
  it("holds 46 operations and rejects unknown names", () => {
    expect(Object.keys(ACCOUNT_OPERATIONS)).toHaveLength(46);
    expect(() => accountOperationPath("toString")).toThrow("account_operation_unsupported");
  });

  it.each([
    ["getOtherProfile", { id: "a/b" }, "/api/v1/user/a%2Fb/profile"],
    ["getBillingStatement", { app_id: "x y", limit: 20 }, "/api/v1/billing/statement?app_id=x%20y&limit=20"],
    ["getNewSessionPromptTips", {}, "/api/v1/prompt-tips/new-session"],
    ["dismissCard", { id: 5 }, "/api/v1/user/cards/5/dismiss"],
  ])("%s(%o) is %s", (name, params, path) => {
    expect(accountOperationPath(name, params)).toBe(path);
  });
});
