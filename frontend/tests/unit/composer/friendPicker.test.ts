// @vitest-environment jsdom
import { afterAll, describe, expect, it } from "vitest";
import { detectFriendQuery, friendRows, parseMentions } from "../../../src/conversation/composer/mentions";
import { friendDirectorySeam } from "../../../src/conversation/seams";
import { useFakeEngine } from "./engineFixture";

const { aids } = useFakeEngine();
const FRIENDS = [{ userId: "2001", nickname: "Alice" }, { userId: "2002", nickname: "老王", remark: "王哥" }];
const restore = friendDirectorySeam.fill({
  list: async () => ({ items: FRIENDS, nextCursor: null }),
  ownDevices: async () => [{ deviceId: "self-1", name: "我的笔记本" }],
  friendDevices: async (peer) => (peer === "2002" ? [{ deviceId: "pc-1", name: "书房电脑" }] : []),
});
afterAll(() => restore());

const labels = (rows: Awaited<ReturnType<typeof friendRows>>["rows"]) => rows.map((row) => (row.type === "file" ? `file:${row.path}` : `${row.type}:${row.label}`));

describe("friend picker rows", () => {
  it("puts the user first, then matching friends, then at most 8 workspace files", async () => {
    await aids({ files: Array.from({ length: 10 }, (_, index) => `src/a${index}.ts`) });
    const { rows } = await friendRows({ start: 0, query: "", parent: null }, FRIENDS, "1000");
    expect(labels(rows)).toEqual(["me:我", "friend:Alice", "friend:王哥", ...Array.from({ length: 8 }, (_, index) => `file:src/a${index}.ts`)]);
    await aids({ filesFail: true });
    expect(labels((await friendRows({ start: 0, query: "王", parent: null }, FRIENDS, null)).rows)).toEqual(["friend:王哥"]);
  });

  it.each([
    ["老王.书", "2002", ["device:书房电脑"], "empty"],
    ["我.", "1000", ["device:我的笔记本"], "empty"],
    ["alice.", "2001", [], "noDevices"],
  ])("%j lists the devices of %s", async (query, _owner, rows, message) => {
    const result = await friendRows({ start: 0, query, parent: null }, FRIENDS, "1000");
    expect([labels(result.rows), result.message]).toEqual([rows, message]);
  });

  it("asks for devices after a friend mention and a dot, and refuses a stranger or a device parent", async () => {
    const value = "[@王哥](zuvi-friend://2002).书";
    const query = detectFriendQuery(value, value.length, parseMentions(value));
    expect(query).toMatchObject({ query: "书", parent: { accountId: "2002", label: "王哥" } });
    const result = await friendRows(query!, FRIENDS, "1000");
    expect(result.rows).toMatchObject([{ type: "device", target: { accountId: "2002", deviceId: "pc-1", label: "王哥.书房电脑" }, detail: "device" }]);
    expect((await friendRows({ start: 0, query: "", parent: { accountId: "3003", label: "x" } }, FRIENDS, "1000")).message).toBe("unavailable");
    expect((await friendRows({ start: 0, query: "", parent: { accountId: "2002", deviceId: "pc-1", label: "x" } }, FRIENDS, "1000")).message).toBe("workspaces");
  });
});
