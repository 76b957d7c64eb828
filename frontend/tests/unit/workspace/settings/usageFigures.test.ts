// The usage section's figures: which model a statement row charged for, which rows count as
// non-token usage, the ranking groups, dollar texts, the chart axis and the ranges.
import { describe, expect, it } from "vitest";
import type { StatementRow } from "../../../../src/workspace/settings/usage/billingPool";
import {
  formatUsd,
  groupNonTokenUsage,
  modelOfRow,
  niceAxisMax,
  nonTokenRows,
  rangeStart,
  rankModels,
  sceneOf,
  trendSeries,
  type UsageStats,
} from "../../../../src/workspace/settings/usage/usageFigures";

const NOW = new Date(2026, 11, 16, 15, 30).getTime();
const row = (id: number, fields: Partial<StatementRow>): StatementRow => ({
  statement_id: id,
  occurred_at: new Date(NOW - id * 60_000).toISOString(),
  meter_key: "ai_image",
  amount_ucr: 1_000_000,
  ...fields,
});

describe("usage figures", () => {
  it.each([
    ["the model field", { model: "zuvi-pro", reason: "AI 生成 2 张（img-x）" }, "zuvi-pro"],
    ["an image count reason without a model field", { reason: "AI 生成 2 张（img-x）" }, "img-x"],
    ["a call reason", { reason: "AI 调用 voice-1（朗读 1200 字）" }, "voice-1"],
    ["a reason naming an invalid model", { reason: "AI 生成 1 张（坏 模型）" }, null],
    ["a reason of another form", { reason: "图片生成" }, null],
  ])("takes the model from %s", (_case, fields, model) => {
    expect(modelOfRow(row(1, fields))).toBe(model);
  });

  it("counts charged ai_ rows of the range as non-token usage, ai_tokens only in the all view", () => {
    const rows = [
      row(1, { meter_key: "ai_image", reason: "AI 生成 2 张（img-x）", metered_quantity: 2, metered_unit: "张" }),
      row(2, { meter_key: "ai_image", model: "img-x", metered_quantity: 1, amount_ucr: 500_000 }),
      row(3, { meter_key: "ai_tokens", model: "zuvi-pro", amount_ucr: 3_000_000 }),
      row(4, { meter_key: "ai_usage", model: "zuvi-pro" }),
      row(5, { meter_key: "ai_audio", model: "voice-1", amount_ucr: -200 }),
      row(6, { meter_key: "recharge", amount_ucr: 5 }),
      row(7, { meter_key: "ai_image", reason: "旧记录" }),
      row(60 * 24 * 3, { meter_key: "ai_image", model: "old" }),
    ];
    const since = NOW - 24 * 3600_000;
    expect(groupNonTokenUsage(nonTokenRows(rows, since, false))).toEqual([
      { model: "img-x", calls: 2, quantity: 3, unit: "张", credits: 1.5 },
      { model: null, calls: 1, quantity: 0, unit: "", credits: 1 },
    ]);
    expect(nonTokenRows(rows, since, true).map((r) => r.statement_id)).toEqual([1, 2, 3, 7]);
  });

  it("ranks zuvi models by charged or estimated credits, outside providers by cost or tokens", () => {
    const stats: UsageStats = {
      byModel: [
        { modelId: "zuvi-pro", provider: "vuzadi", input: 1_000_000, output: 0, tokens: 1_000_000, messages: 3 },
        { modelId: "zuvi-lite", provider: "vuzadi", input: 1_000_000, output: 1_000_000, tokens: 2_000_000, messages: 1 },
        { modelId: "gpt-x", provider: "openai", input: 5, output: 5, tokens: 10, messages: 1, zadCostUsd: 0.5, zadPricing: "priced" },
        { modelId: "local", provider: "ollama", input: 5, output: 5, tokens: 70, messages: 1 },
      ],
      byDayModel: [],
      totals: {},
    };
    const rows = [row(1, { meter_key: "ai_tokens", model: "zuvi-pro", amount_ucr: 2_000_000 }), row(2, { model: "img-x", amount_ucr: 4_000_000 })];
    const prices = [{ id: "zuvi-lite", inputUsdPerMTok: 0.01, outputUsdPerMTok: 0.02 }];
    const all = rankModels({ stats, dimension: "all", rows, since: 0, prices, pointsPerUsd: 100 });
    expect(all.zuvi.map((e) => [e.id, e.credits, e.estimate === null ? null : +e.estimate.toFixed(6)])).toEqual([
      ["img-x", 4, null],
      ["zuvi-lite", null, 3],
      ["zuvi-pro", 2, null],
    ]);
    expect([all.priced.map((e) => e.id), all.unpriced.map((e) => e.value)]).toEqual([["gpt-x"], [70]]);
    // Outside the all view the token rows are not charges of the ranking: zuvi-pro has no price, so no figure.
    const zuvi = rankModels({ stats, dimension: "zuvi", rows, since: 0, prices, pointsPerUsd: 100 });
    expect(zuvi.zuvi.find((e) => e.id === "zuvi-pro")).toMatchObject({ credits: null, estimate: null });
    expect(rankModels({ stats, dimension: "third", rows, since: 0, prices }).zuvi).toEqual([]);
  });

  it.each([
    [0.004, "$0.004"],
    [0.00001, "$0.00001"],
    [1.5, "$1.50"],
    [0.01, "$0.01"],
    [0.0123, "$0.01"],
    [0, "$0.00"],
  ])("writes %s dollars as %s", (amount, text) => {
    expect(formatUsd(amount)).toBe(text);
  });

  it.each([
    [7, 10],
    [23, 25],
    [2600, 5000],
    [10, 10],
    [0.3, 0.5],
    [0, 1],
  ])("puts the axis maximum above %s at %s", (max, axis) => {
    expect(niceAxisMax(max)).toBeCloseTo(axis);
  });

  it("starts ranges at local midnight and fills every day of the trend", () => {
    const midnight = new Date(2026, 11, 16).getTime();
    expect([rangeStart("day", NOW), rangeStart("week", NOW), rangeStart("month", NOW)]).toEqual([
      midnight,
      new Date(2026, 11, 10).getTime(),
      new Date(2026, 10, 17).getTime(),
    ]);
    const stats = { byModel: [], totals: {}, byDayModel: [{ date: "2026-12-15", provider: "vuzadi", tokens: 5 }, { date: "2026-12-15", provider: "x", tokens: 7 }] };
    const week = trendSeries(stats, "zuvi", "week", NOW);
    expect(week.map((d) => d.label)).toEqual(["12-10", "12-11", "12-12", "12-13", "12-14", "12-15", "12-16"]);
    expect(week[5]!.tokens).toBe(5);
    expect(trendSeries(stats, "all", "week", NOW)[5]!.tokens).toBe(12);
  });

  it.each([
    ["ai_tokens", "ai"],
    ["signup_grant", "grant"],
    ["proof_hash", "proof"],
    ["app_create", "appCreate"],
    ["ai_image", null],
  ])("names the scene of %s", (key, scene) => {
    expect(sceneOf(key)).toBe(scene);
  });
});
