// @vitest-environment jsdom
// The billing statement as the usage section loads it, against the fake cloud through the real
// account client: the backfill's page limit and the switch to another account.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cloudTokens, sessionTokens } from "../../../../src/foundation/auth/authClient";
import { resetDesktopSessionForTests } from "../../../../src/foundation/auth/desktopSession";
import { resetDesktopRuntimeForTests } from "../../../../src/foundation/bridge";
import { resetGatewayForTests } from "../../../../src/foundation/cloud/gateway";
import { invalidateDaemonLocalToken } from "../../../../src/foundation/daemon";
import { createUsageCache, createUsageLeases } from "../../../../src/workspace/settings/usage/usageCache";
import { createUsageStore } from "../../../../src/workspace/settings/usage/usageStore";
import { startFakeServices, type FakeServices } from "../../../support/fakeServices";
import { installFakeShell, type FakeShell } from "../../support/fakeShell";

const STATEMENT = "/account/api/v1/billing/statement";

describe("usage statement", () => {
  let fakes: FakeServices;
  let shell: FakeShell | undefined;
  beforeAll(async () => {
    fakes = await startFakeServices(["daemon", "cloud"]);
  });
  afterAll(() => fakes?.stop());
  beforeEach(async () => {
    localStorage.clear();
    resetDesktopRuntimeForTests();
    invalidateDaemonLocalToken();
    resetGatewayForTests();
    resetDesktopSessionForTests();
    sessionTokens.clear();
    cloudTokens.clearCloudAccessTokenCache();
    for (const service of ["daemon", "cloud"] as const) await fakes.control(service, "reset", {});
    await fakes.control("daemon", "config", { loggedIn: true });
    shell = installFakeShell({
      desktop_runtime_info: { daemonUrl: fakes.addresses.daemon!.url, accountBaseUrl: fakes.addresses.cloud!.accountBaseUrl },
      desktop_daemon_local_token: fakes.addresses.daemon!.localToken,
    });
  });
  afterEach(() => {
    shell?.remove();
    delete (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
  });

  function store() {
    const leases = createUsageLeases();
    const cache = createUsageCache();
    const warnings: string[] = [];
    const usage = createUsageStore({
      cache,
      leases,
      forgetBilling: () => cache.forgetBilling(leases),
      loadPriceLists: async () => ({ modelPricing: { kind: "loading" }, priceList: { kind: "loading" } }),
      warn: (text) => warnings.push(text),
    });
    return { usage, cache, warnings };
  }
  const statementRequests = async () => (await fakes.requests("cloud")).filter((r) => r.method === "GET" && r.path === STATEMENT);

  it("stops a backfill after ten pages although fifteen reach the range start", async () => {
    // One row every 30 minutes for 31 days: the month needs 15 pages of 100.
    await fakes.control("cloud", "statement", { generate: { count: 1500, stepMs: 1_800_000 } });
    const { usage, warnings } = store();
    await usage.loadStatement("month", false);
    const pages = await statementRequests();
    expect(pages.map((r) => r.query.cursor ?? "")).toEqual(["", "100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"]);
    expect(pages.every((r) => r.query.limit === "100")).toBe(true);
    expect(usage.pool()!.rows).toHaveLength(1100);
    expect([usage.pool()!.hasMore, usage.pool()!.tailCursor]).toEqual([true, "1100"]);
    expect(warnings).toEqual([]);
    // The next window within the hour neither repeats the first page nor walks again.
    const other = store();
    await other.usage.loadStatement("month", false);
    expect(await statementRequests()).toHaveLength(11);
    expect(other.usage.pool()!.rows).toHaveLength(1100);
  });

  it("forgets the previous account's pool when another account is signed in", async () => {
    const old = { rows: [{ statement_id: 77, occurred_at: new Date().toISOString(), meter_key: "ai_tokens", amount_ucr: 5 }], tailCursor: "", hasMore: false, coveredUntil: null };
    localStorage.setItem("zuvi.usage.billing.u-old", JSON.stringify(old));
    localStorage.setItem("zuvi.usage.billing-uids", JSON.stringify(["u-old"]));
    localStorage.setItem("zuvi.usage.billing-uid-last", JSON.stringify("u-old"));
    localStorage.setItem("zuvi.usage.clock.billing-first", JSON.stringify(Date.now()));
    await fakes.control("cloud", "statement", { generate: { count: 3 } });
    const { usage } = store();
    await usage.loadStatement("week", false);
    expect(usage.pool()!.rows.map((r) => r.statement_id)).toEqual([3, 2, 1]);
    expect(localStorage.getItem("zuvi.usage.billing.u-old")).toBeNull();
    expect(JSON.parse(localStorage.getItem("zuvi.usage.billing-uids")!)).toEqual(["10001"]);
    expect(JSON.parse(localStorage.getItem("zuvi.usage.billing.10001")!).rows).toHaveLength(3);
  });
});
