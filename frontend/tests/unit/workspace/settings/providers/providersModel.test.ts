import { describe, expect, it } from "vitest";
import {
  acceptableApiKey,
  activeSignInKind,
  apiKeyRequest,
  customProviderRequest,
  EMPTY_CUSTOM_PROVIDER_FORM,
  formatContextSize,
  isKimiOfficialUrl,
  keepUnchanged,
  modelTableGroups,
  openableUrl,
  providerMatchesSearch,
  splitBuiltinProviders,
  supportedSignInKinds,
  type Provider,
} from "../../../../../src/workspace/settings/providers/providersModel";

const builtin = (id: string, extra: Partial<Provider> = {}): Provider => ({ id, name: id.toUpperCase(), kind: "builtin", ...extra });

describe("context sizes", () => {
  it.each([
    [128000, "128k"],
    [1048576, "1M"],
    [1500, "1.5k"],
    [999, "999"],
    [0, "-"],
    [-5, "-"],
    [undefined, "-"],
    [Number.NaN, "-"],
  ])("%s is written %s", (n, text) => expect(formatContextSize(n)).toBe(text));
});

describe("sign-in kinds", () => {
  it.each<[Partial<Provider>, string[], string | null]>([
    [{ auth: { oauthSupported: true, apiKeySupported: true } }, ["oauth", "apiKey"], null],
    [{ connected: true, authType: "oauth", auth: { oauthSupported: true } }, ["oauth"], "oauth"],
    [{ connected: true, authType: "oauth", auth: { oauthSupported: true, apiKeySupported: true, apiKeyConfigured: true } }, ["oauth", "apiKey"], "apiKey"],
    [{ authType: "oauth" }, ["oauth"], null],
    [{ authType: "api" }, ["apiKey"], null],
  ])("%j offers %j, active %s", (extra, kinds, active) => {
    const provider = builtin("p", extra);
    expect(supportedSignInKinds(provider)).toEqual(kinds);
    expect(activeSignInKind(provider)).toBe(active);
  });
});

describe("provider order", () => {
  const list = [
    builtin("zeta", { connected: true }),
    builtin("Anthropic", { connected: true }),
    builtin("kimi-code"),
    builtin("alpha", { connected: true }),
    { id: "c1", name: "Mine", kind: "custom", connected: true },
    { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
  ];

  it("puts the recommended providers in their fixed order and the others by id", () => {
    const { recommended, others } = splitBuiltinProviders(list);
    expect(recommended.map((p) => p.id)).toEqual(["kimi-code", "Anthropic"]);
    expect(others.map((p) => p.id)).toEqual(["alpha", "zeta"]);
  });

  it("groups the models table cloud, custom, recommended, other, connected providers only", () => {
    const groups = modelTableGroups(list, [{ providerId: "alpha", modelId: "m" }]);
    expect(groups.map((g) => g.provider.id)).toEqual(["vuzadi", "c1", "Anthropic", "alpha", "zeta"]);
    expect(groups[3]!.models.map((m) => m.modelId)).toEqual(["m"]);
  });

  it("searches within the name, a blank and the id", () => {
    const p = { id: "open-router", name: "OpenRouter", kind: "builtin" };
    expect(["anthropic", "openrouter open-", "", "  "].map((q) => providerMatchesSearch(p, q))).toEqual([false, true, true, true]);
  });
});

describe("keeping unchanged records", () => {
  it("keeps equal records as the same objects and reports no change", () => {
    const before = [builtin("a"), builtin("b")];
    const { list, changed } = keepUnchanged(before, JSON.parse(JSON.stringify(before)), (p: Provider) => p.id);
    expect(changed).toBe(false);
    expect(list[0]).toBe(before[0]);
    expect(list[1]).toBe(before[1]);
  });

  it("replaces only the changed record and notices reordering and removal", () => {
    const before = [builtin("a"), builtin("b")];
    const edited = keepUnchanged(before, [builtin("a"), builtin("b", { connected: true })], (p: Provider) => p.id);
    expect(edited.changed).toBe(true);
    expect(edited.list[0]).toBe(before[0]);
    expect(edited.list[1]).not.toBe(before[1]);
    expect(keepUnchanged(before, [builtin("b"), builtin("a")], (p: Provider) => p.id).changed).toBe(true);
    expect(keepUnchanged(before, [builtin("a")], (p: Provider) => p.id).changed).toBe(true);
  });
});

describe("API key rules", () => {
  it.each(["$OPENAI_KEY", "!cmd", "a\nb", "", "   "])("refuses %j", (key) => expect(acceptableApiKey(key)).toBeNull());

  it("trims the key and leaves the label out when empty", () => {
    expect(acceptableApiKey(" sk-1 ")).toBe("sk-1");
    expect(apiKeyRequest("  ", "sk-1")).toEqual({ key: "sk-1" });
    expect(apiKeyRequest(" work ", "sk-1")).toEqual({ label: "work", key: "sk-1" });
  });
});

describe("custom provider form", () => {
  it("refuses a Base URL without http(s) or an empty key", () => {
    expect(customProviderRequest({ ...EMPTY_CUSTOM_PROVIDER_FORM, baseUrl: "api.example.com/v1", apiKey: "k" })).toBeNull();
    expect(customProviderRequest({ ...EMPTY_CUSTOM_PROVIDER_FORM, baseUrl: "https://api.example.com/v1", apiKey: "  " })).toBeNull();
  });

  it("sends the name, URL, key and type, an empty name meaning default", () => {
    const form = { api: "openai-completions" as const, name: " ", baseUrl: " https://api.example.com/v1 ", apiKey: "k" };
    expect(customProviderRequest(form)).toEqual({ name: "default", baseUrl: "https://api.example.com/v1", apiKey: "k", api: "openai-completions" });
  });

  it("warns for Kimi's official API only", () => {
    expect(isKimiOfficialUrl("https://API.moonshot.cn/v1")).toBe(true);
    expect(isKimiOfficialUrl("https://api.example.com/v1")).toBe(false);
  });
});

describe("verification addresses", () => {
  it.each([
    ["https://auth.example.com/device?x=1", "https://auth.example.com/device?x=1"],
    ["http://127.0.0.1:8080/cb", "http://127.0.0.1:8080/cb"],
    ["ftp://files.example.com/x", null],
    ["javascript:alert(1)", null],
    ["not a url", null],
    [undefined, null],
  ])("%s may be opened as %s", (text, openable) => expect(openableUrl(text)).toBe(openable));
});
