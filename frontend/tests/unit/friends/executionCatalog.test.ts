import { describe, expect, it } from "vitest";
import {
  FriendProtocolError,
  canonicalJson,
  emptyExecutionSelection,
  encodeCanonicalJson,
  validateExecutionCatalog,
  validateExecutionSelection,
} from "../../../src/friends/protocol";
import { catalogOfBytes, digestOf } from "../../support/executionCatalogs";

function codeOf(run: () => unknown): string {
  try {
    run();
    return "ok";
  } catch (error) {
    expect(error).toBeInstanceOf(FriendProtocolError);
    return (error as FriendProtocolError).code;
  }
}

const nest = (levels: number): unknown => (levels === 0 ? 1 : { a: nest(levels - 1) });

describe("canonicalJson", () => {
  it("sorts keys by code unit and writes no spaces", () => {
    expect(canonicalJson({ b: 1, a: [true, null] })).toBe('{"a":[true,null],"b":1}');
    expect(canonicalJson({ é: "\n\"", Z: -3, a: { y: false, x: "中" } })).toBe('{"Z":-3,"a":{"x":"中","y":false},"é":"\\n\\""}');
    expect(canonicalJson(Object.assign(Object.create(null), { k: [] }))).toBe('{"k":[]}');
  });

  it("counts the UTF-8 size of escapes and wide characters exactly", () => {
    for (const value of [{ "k\u0001é": "\"\\\n\u2028中😀" }, ["\t", "ü"], "plain"]) {
      const { text, bytes } = encodeCanonicalJson(value);
      expect(bytes).toBe(Buffer.byteLength(text));
      expect(canonicalJson(value, bytes)).toBe(text);
      expect(codeOf(() => canonicalJson(value, bytes - 1))).toBe("payload_too_large");
    }
  });

  it.each([
    ["a fraction", 1.5, "invalid_number"],
    ["negative zero", -0, "invalid_number"],
    ["an unsafe integer", 2 ** 53, "invalid_number"],
    ["NaN", Number.NaN, "invalid_number"],
    ["an absent member", { a: undefined }, "invalid_json"],
    ["a hole in an array", [1, , 3], "invalid_json"],
    ["an own __proto__ key", JSON.parse('{"__proto__":1}'), "invalid_json"],
    ["a constructor key", { constructor: 1 }, "invalid_json"],
    ["a class instance", new (class Point { x = 1; })(), "invalid_json"],
    ["a date", new Date(0), "invalid_json"],
    ["a bigint", 1n, "invalid_json"],
    ["65 keys", Object.fromEntries(Array.from({ length: 65 }, (_, i) => [`k${i}`, i])), "invalid_json"],
    ["a lone surrogate", "\udc00", "invalid_unicode"],
    ["13 levels below the root", nest(13), "payload_too_complex"],
    ["an array of 129", new Array(129).fill(0), "payload_too_complex"],
    ["4,097 values", new Array(128).fill(new Array(31).fill(0)), "payload_too_complex"],
    ["a text above the byte limit", "中".repeat(21_846), "payload_too_large"],
    ["a whole text above the byte limit", new Array(100).fill("x".repeat(700)), "payload_too_large"],
  ])("refuses %s", (_why, value, code) => {
    expect(codeOf(() => canonicalJson(value))).toBe(code);
  });

  it("accepts the limits themselves", () => {
    expect(codeOf(() => canonicalJson(nest(12)))).toBe("ok");
    expect(codeOf(() => canonicalJson(new Array(128).fill(0)))).toBe("ok");
    expect(codeOf(() => canonicalJson(Object.fromEntries(Array.from({ length: 64 }, (_, i) => [`k${i}`, i]))))).toBe("ok");
    expect(canonicalJson("x".repeat(8), 10)).toBe('"xxxxxxxx"');
    expect(codeOf(() => canonicalJson("x".repeat(9), 10))).toBe("payload_too_large");
    expect(codeOf(() => canonicalJson([1, 2, 3], 100, { maxNodes: 3 }))).toBe("payload_too_complex");
    expect(codeOf(() => canonicalJson([1, 2, 3], 100, { maxArrayLength: 2 }))).toBe("payload_too_complex");
  });
});

const W1 = digestOf(0xa1);
const M1 = digestOf(0xb1);
const M2 = digestOf(0xb2);

type Fields = Record<string, unknown>;
type Sample = { workspaces: Fields[]; models: unknown[]; defaults: Fields; [field: string]: unknown };

function sampleCatalog(): Sample {
  return {
    workspaces: [{ id: W1, name: "Docs", description: "" }],
    models: [
      { id: M1, name: "Fast", vision: true, reasoningLevels: ["low", "high"], defaultThinking: "low", group: { id: digestOf(0xc1), name: "Cloud" } },
      { id: M2, name: "Plain", vision: false, reasoningLevels: [], defaultThinking: null },
    ],
    defaults: { workspaceId: W1, modelRef: M1, thinkingLevel: "high" },
  };
}
type Change = (catalog: Sample) => void;
const model = (catalog: Sample, index = 0) => catalog.models[index] as Fields;

const catalogCases: Array<[string, Change, string]> = [
  ["a sound catalog", () => {}, "ok"],
  ["defaults of nothing", (c) => void (c.defaults = { workspaceId: null, modelRef: null, thinkingLevel: null }), "ok"],
  ["a model without levels as default", (c) => void (c.defaults = { workspaceId: null, modelRef: M2, thinkingLevel: null }), "ok"],
  ["an extra top-level field", (c) => void (c.revision = 1), "unknown_or_missing_field"],
  ["33 workspaces", (c) => void (c.workspaces = Array.from({ length: 33 }, (_, i) => ({ id: digestOf(i), name: "W", description: "" }))), "execution_catalog_limit"],
  ["2,049 models", (c) => void (c.models = new Array(2_049).fill(null)), "execution_catalog_limit"],
  ["models that are no array", (c) => void (c.models = {} as never), "execution_catalog_limit"],
  ["a workspace without description", (c) => void delete c.workspaces[0]!.description, "unknown_or_missing_field"],
  ["an upper-case workspace id", (c) => void (c.workspaces[0]!.id = W1.toUpperCase()), "invalid_digest"],
  ["a blank workspace name", (c) => void (c.workspaces[0]!.name = "  "), "invalid_execution_label"],
  ["a workspace name of 81 units", (c) => void (c.workspaces[0]!.name = "w".repeat(81)), "invalid_execution_label"],
  ["a description of 241 units", (c) => void (c.workspaces[0]!.description = "d".repeat(241)), "invalid_execution_label"],
  ["a name holding U+200B", (c) => void (model(c).name = "Fa\u200bst"), "invalid_execution_label"],
  ["a name holding a line feed", (c) => void (model(c).name = "Fa\nst"), "invalid_execution_label"],
  ["a name holding a lone surrogate", (c) => void (model(c).name = "Fa\ud800st"), "invalid_execution_label"],
  ["a blank group name", (c) => void (model(c).group = { id: digestOf(0xc1), name: "" }), "invalid_execution_label"],
  ["a group with an extra field", (c) => void (model(c).group = { id: digestOf(0xc1), name: "G", order: 1 }), "unknown_or_missing_field"],
  ["vision as text", (c) => void (model(c).vision = "yes"), "invalid_execution_model"],
  ["eight levels", (c) => void (model(c).reasoningLevels = ["off", "minimal", "low", "medium", "high", "xhigh", "max", "off"]), "invalid_execution_model"],
  ["a level twice", (c) => void (model(c).reasoningLevels = ["low", "low"]), "invalid_execution_thinking"],
  ["an unknown level", (c) => void (model(c).reasoningLevels = ["low", "ultra"]), "invalid_execution_thinking"],
  ["defaultThinking null with levels", (c) => void (model(c).defaultThinking = null), "invalid_execution_default"],
  ["defaultThinking outside the levels", (c) => void (model(c).defaultThinking = "max"), "invalid_execution_default"],
  ["two models with one id", (c) => void (model(c, 1).id = M1), "duplicate_execution_reference"],
  ["a default workspace not listed", (c) => void (c.defaults.workspaceId = digestOf(0xff)), "invalid_execution_default"],
  ["a default model not listed", (c) => void (c.defaults.modelRef = digestOf(0xff)), "invalid_execution_default"],
  ["no default level for a model with levels", (c) => void (c.defaults.thinkingLevel = null), "invalid_execution_default"],
  ["a default level the model lacks", (c) => void (c.defaults.thinkingLevel = "max"), "invalid_execution_default"],
  ["a level without a default model", (c) => void (c.defaults.modelRef = null), "invalid_execution_default"],
  ["defaults missing a field", (c) => void (c.defaults = { workspaceId: null, modelRef: null }), "invalid_execution_default"],
];

describe("validateExecutionCatalog", () => {
  it.each(catalogCases)("%s → %s", (_why, change, code) => {
    const catalog = sampleCatalog();
    change(catalog);
    expect(codeOf(() => validateExecutionCatalog(catalog))).toBe(code);
  });

  it("refuses what is not a plain record", () => {
    expect(codeOf(() => validateExecutionCatalog([]))).toBe("invalid_envelope");
    expect(codeOf(() => validateExecutionCatalog(null))).toBe("invalid_envelope");
  });

  it("accepts a canonical text of 1 MiB and refuses one byte more with one code", () => {
    const largest = catalogOfBytes(1_048_576);
    expect(canonicalJson(largest, 2 * 1_048_576, { maxNodes: 65_536, maxArrayLength: 2_048 })).toBe(JSON.stringify(largest));
    expect(codeOf(() => validateExecutionCatalog(largest))).toBe("ok");
    expect(codeOf(() => validateExecutionCatalog(catalogOfBytes(1_048_577)))).toBe("execution_catalog_limit");
  });

  it("answers the encoder's own size limits as the catalog limit", () => {
    // Past the encoder's byte bound: a catalog of 1 MiB + 3 KiB.
    expect(codeOf(() => validateExecutionCatalog(catalogOfBytes(1_048_576 + 3_072)))).toBe("execution_catalog_limit");
  });
});

describe("validateExecutionSelection", () => {
  it.each([
    ["the empty selection", { ...emptyExecutionSelection }, "ok"],
    ["a full selection", { catalogRevision: digestOf(1), workspaceId: digestOf(2), modelRef: digestOf(3), thinkingLevel: "xhigh" }, "ok"],
    ["a reference that is no digest", { ...emptyExecutionSelection, modelRef: "gpt" }, "invalid_digest"],
    ["an unknown level", { ...emptyExecutionSelection, thinkingLevel: "ultra" }, "invalid_execution_thinking"],
    ["a missing field", { catalogRevision: null, workspaceId: null, modelRef: null }, "unknown_or_missing_field"],
  ])("%s → %s", (_why, selection, code) => {
    expect(codeOf(() => validateExecutionSelection(selection))).toBe(code);
  });
});
