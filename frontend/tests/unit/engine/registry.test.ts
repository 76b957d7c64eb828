import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { AGENT_OPERATIONS, callAgentOperation, resolveAgentOperation } from "../../../src/foundation/engine";

// id, method and path template (with "?names" for the query) of every engine operation.
const TABLE = readFileSync(new URL("./operationTable.txt", import.meta.url), "utf8")
  .trim()
  .split("\n")
  .map((line) => line.split(" ") as [string, string, string]);

describe("engine operation registry", () => {
  it("holds exactly the operations of the table", () => {
    expect(TABLE).toHaveLength(141);
    expect([...AGENT_OPERATIONS.keys()].sort()).toEqual(TABLE.map(([id]) => id).sort());
  });

  it.each(TABLE)("%s is %s %s", (id, method, template) => {
    const [pathTemplate, queryPart] = template.split("?");
    const params: Record<string, string> = {};
    const expectedPath = pathTemplate!.replace(/\{(\w+)\}/g, (_m, name: string) => {
      params[name] = `p ${name}/x`;
      return name === "credentialId" ? `p ${name}/x` : encodeURIComponent(`p ${name}/x`);
    });
    const queryNames = queryPart ? queryPart.split(/[,&]/).map((part) => part.replace(/=.*$/, "")) : [];
    for (const name of queryNames) params[name] = `q-${name}`;
    const resolved = resolveAgentOperation(id, params);
    expect(resolved.method).toBe(method);
    const [path, query] = resolved.encodedPath.split("?");
    expect(path).toBe(expectedPath);
    const sent = [...new URLSearchParams(query ?? "").keys()];
    expect(sent).toEqual(queryNames);
  });

  it("skips empty query values, fixes the message view and defaults the reconcile mode", () => {
    expect(resolveAgentOperation("agentApi.listSessions", { cursor: "", limit: 20, workspace: "/w s" }).encodedPath).toBe(
      "/agent/sessions?limit=20&workspace=%2Fw+s",
    );
    expect(resolveAgentOperation("agentApi.getMessages", { sessionId: "s" }).encodedPath).toBe("/agent/sessions/s/messages?view=1");
    expect(resolveAgentOperation("agentApi.getReconcile", { id: "s" }).encodedPath).toBe("/agent/sessions/s/reconcile?mode=full");
    expect(resolveAgentOperation("agentApi.getProviderAccounts", { providerId: "p", probe: false }).encodedPath).toBe(
      "/agent/providers/p/accounts?probe=0",
    );
  });

  it("rejects an unknown operation before sending anything", async () => {
    let sent = 0;
    const realFetch = globalThis.fetch;
    globalThis.fetch = (async () => {
      sent += 1;
      return new Response("{}");
    }) as typeof fetch;
    try {
      await expect(callAgentOperation("agentApi.noSuchThing")).rejects.toThrow("agent_operation_unsupported");
    } finally {
      globalThis.fetch = realFetch;
    }
    expect(sent).toBe(0);
  });
});
