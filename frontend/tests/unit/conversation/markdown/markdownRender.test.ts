// @vitest-environment jsdom
// What the renderer makes of message text: the program's own syntax, links and what the
// sanitiser takes out.
import { describe, expect, it } from "vitest";
import katex from "katex";
import { renderMarkdown } from "../../../../src/conversation/markdown/renderer";
import { appLinksSeam } from "../../../../src/conversation/seams/appSeams";
import { renderMath } from "../../../../src/conversation/markdown/math";
import { detectPathAt, findPathStart } from "../../../../src/conversation/markdown/paths";
import { sanitizeMarkdownHtml, sanitizedBlocksHeld } from "../../../../src/conversation/markdown/sanitize";

function dom(markdown: string): HTMLElement {
  const host = document.createElement("div");
  host.innerHTML = renderMarkdown(markdown);
  return host;
}

const pathLinks = (host: HTMLElement) =>
  [...host.querySelectorAll<HTMLElement>("a.tovu-path")].map((a) => ({ path: a.dataset.tovuPath, line: a.dataset.tovuLine, text: a.textContent }));

describe("path links in text", () => {
  it.each([
    ["See src/app/main.ts:42.", { path: "src/app/main.ts", line: "42", text: "src/app/main.ts:42" }, "."],
    ["打开 C:\\Users\\me\\a.txt。", { path: "C:\\Users\\me\\a.txt", line: undefined, text: "C:\\Users\\me\\a.txt" }, "。"],
    ["look at /etc/nginx/sites/ now", { path: "/etc/nginx/sites/", line: undefined, text: "/etc/nginx/sites/" }, " now"],
    ["log ~/logs/run.log:7:3, then", { path: "~/logs/run.log", line: "7", text: "~/logs/run.log:7" }, ", then"],
    ["file file:///srv/a%20b.md!", { path: "file:///srv/a%20b.md", line: undefined, text: "file:///srv/a%20b.md" }, "!"],
    ["(see /srv/p/out.png)", { path: "/srv/p/out.png", line: undefined, text: "/srv/p/out.png" }, ")"],
  ])("%s", (markdown, link, after) => {
    const host = dom(markdown);
    expect(pathLinks(host)).toEqual([link]);
    expect(host.querySelector("a.tovu-path")!.nextSibling?.textContent?.startsWith(after)).toBe(true);
  });

  it.each([
    ["a ratio 3/4 and a.b", "too short, no extension"],
    ["https://example.com/a/b/c.ts", "part of a URL"],
    ["ab:/srv/a/b", "a path does not start after a colon"],
    ["this and/or that", "no file extension"],
  ])("no path link in %s (%s)", (markdown) => {
    expect(pathLinks(dom(markdown))).toEqual([]);
  });

  it("takes a line suffix only where nothing was cut and nothing follows it", () => {
    expect(detectPathAt("src/a.ts:12", 0)).toEqual({ path: "src/a.ts", line: 12, length: 11 });
    expect(detectPathAt("src/a.ts:12-20 ok", 0)).toMatchObject({ line: 12, length: 14 });
    expect(detectPathAt("src/a.ts:12abc", 0)).toEqual({ path: "src/a.ts", length: 8 });
    expect(findPathStart("ab:/a/b/c")).toBe(-1);
    expect(findPathStart("ab /a/b/c")).toBe(3);
  });
});

describe("the program's syntax", () => {
  it("leaves dollar amounts alone and reads math between dollars and parentheses", () => {
    expect(dom("$5 and $6").querySelector("[data-tovu-math]")).toBeNull();
    expect(dom("price $ 5$").querySelector("[data-tovu-math]")).toBeNull();
    const host = dom("inline $a^2$ and \\(b\\)\n\n$$\nx=1\n$$\n");
    expect([...host.querySelectorAll<HTMLElement>("[data-tovu-math]")].map((e) => [e.className, e.dataset.tovuMath])).toEqual([
      ["tovu-math-inline", "a^2"],
      ["tovu-math-inline", "b"],
      ["tovu-math-block", "x=1"],
    ]);
  });

  it("draws math with KaTeX and shows broken math as code", () => {
    expect(renderMath(katex, "a^2", false)).toContain('class="katex"');
    expect(renderMath(katex, "\\frac{1}{", false)).toBe("<code>\\frac{1}{</code>");
    expect(renderMath(katex, "<b>\\left(", true)).toBe("<code>&lt;b&gt;\\left(</code>");
  });

  it("reads footnotes, but not a reference followed by a parenthesis", () => {
    const host = dom("Fact[^1] and [^2](x)\n\n[^1]: *plain* <b>text</b>");
    expect([...host.querySelectorAll(".tovu-footnote-ref")].map((e) => e.textContent)).toEqual(["[1]"]);
    expect(host.querySelector(".tovu-footnote-def")!.textContent).toBe("[1] *plain* <b>text</b>");
  });

  it.each([
    ["> [!warning]\n> Mind **this**", "warning", "WARNING"],
    ["> [!TIP]\n> ok", "tip", "TIP"],
    ["> [!Fancy]\n> ok", "note", "NOTE"],
  ])("renders %j as an alert", (markdown, kind, title) => {
    const host = dom(markdown);
    const alert = host.querySelector(`.tovu-alert.tovu-alert-${kind}`)!;
    expect(alert.querySelector(".tovu-alert-title")!.textContent).toBe(title);
    expect(alert.querySelector("p")).not.toBeNull();
  });
});

describe("code spans, links and images", () => {
  it("makes code spans of exactly a URL or a path into links", () => {
    const host = dom("`https://example.com/x?y=1` `D:\\work\\a.txt` `not a/link here`");
    expect(host.querySelector("a.tovu-code-link")!.getAttribute("href")).toBe("https://example.com/x?y=1");
    expect(host.querySelector("a.tovu-path.tovu-path-code")!.getAttribute("data-tovu-path")).toBe("D:\\work\\a.txt");
    expect(host.querySelectorAll("a")).toHaveLength(2);
  });

  it("gives foreign schemes a new target and keeps it from web, mail, path and anchor links", () => {
    const host = dom("[f](ftp://h/x) [w](http://h/x) [m](mailto:a@b.cn) [a](#top) [p](docs/a.md) [z](tel:123)");
    const targets = [...host.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("target"), a.getAttribute("rel")]);
    expect(targets).toEqual([
      ["f", "_blank", "noopener noreferrer"],
      ["w", null, "noopener noreferrer"],
      ["m", null, "noopener noreferrer"],
      ["a", null, "noopener noreferrer"],
      ["p", null, null],
      ["z", "_blank", "noopener noreferrer"],
    ]);
    expect(host.querySelector("a.tovu-path")!.getAttribute("data-tovu-path")).toBe("docs/a.md");
  });

  it("names the real target of a path link whose text says something else", () => {
    const host = dom("[the readme](/srv/p/README.md) and [/srv/p/a.md](/srv/p/a.md)");
    const [decoy, honest] = [...host.querySelectorAll("a.tovu-path")];
    expect(decoy!.getAttribute("title")).toBe("/srv/p/README.md");
    expect(honest!.hasAttribute("title")).toBe(false);
  });

  it("links bare URLs, www and mail addresses without their trailing punctuation", () => {
    const host = dom("Try https://a.cn/x_(y)), www.b.cn。or me@c.cn.");
    expect([...host.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual(["https://a.cn/x_(y)", "http://www.b.cn", "mailto:me@c.cn"]);
  });

  it("holds local and remote images for the view", () => {
    const host = dom('![chart](./out/chart.png) ![logo](https://evil.example/p.png?k=1) <img src="http://evil.example/x.gif">');
    expect(host.querySelector("[data-tovu-local-image]")!.getAttribute("data-tovu-local-image")).toBe("./out/chart.png");
    expect([...host.querySelectorAll("[data-tovu-remote-image]")].map((e) => e.getAttribute("data-tovu-remote-image"))).toEqual([
      "https://evil.example/p.png?k=1",
      "http://evil.example/x.gif",
    ]);
    expect(host.querySelector("[src]")).toBeNull();
  });

  it("strips script links, styles, forms and event handlers from model HTML", () => {
    const host = dom(
      '[x](javascript:alert(1)) <a href="javascript:alert(2)">y</a>\n\n<style>body{display:none}</style>\n\n<p style="position:fixed" onclick="alert(3)">p</p>\n\n<form action="http://evil"><input name="a"><button>go</button></form>',
    );
    const html = host.innerHTML;
    expect(html).not.toMatch(/javascript:|<style|style=|onclick|<form|<input|<button/i);
    expect(host.textContent).toContain("p");
  });
});

describe("app mentions", () => {
  it("marks links to valid apps and strips the marks from HTML that only looks like one", () => {
    const restore = appLinksSeam.fill({
      parseAppLink: (text) => {
        const match = /^zuvi-app:\/\/([a-z0-9-]+)(\/.*)?$/.exec(text);
        return match ? { appId: match[1]!, action: null, params: {}, href: `zuvi-app://${match[1]}${match[2] ?? ""}` } : null;
      },
    });
    try {
      const host = dom('[记账](zuvi-app://ledger/new) <a class="zuvi-app-mention" data-zuvi-app="ledger" data-zuvi-link="zuvi-app://evil" href="#zuvi-app-ledger">x</a>');
      const [real, forged] = [...host.querySelectorAll("a")];
      expect([real!.className, real!.getAttribute("href"), real!.dataset.zuviApp, real!.dataset.zuviLink, real!.hasAttribute("target")]).toEqual([
        "zuvi-app-mention", "#zuvi-app-ledger", "ledger", "zuvi-app://ledger/new", false,
      ]);
      expect([forged!.className, forged!.hasAttribute("data-zuvi-link")]).toEqual(["", false]);
    } finally {
      restore();
    }
  });
});

describe("sanitised blocks kept for reuse", () => {
  it("stay bounded, come back clean, and are checked again once the app-link reader changes", () => {
    for (let n = 0; n < 1_000; n += 1) sanitizeMarkdownHtml(`<p>第 ${n} 条回答</p>`);
    expect(sanitizedBlocksHeld()).toBeLessThanOrEqual(400);
    const hostile = '<p><img src="x" onerror="alert(1)"><a href="javascript:alert(1)">x</a></p>';
    const first = sanitizeMarkdownHtml(hostile);
    expect(sanitizeMarkdownHtml(hostile)).toBe(first);
    expect(first).not.toMatch(/onerror|javascript:/);

    const mention = '<a href="#zuvi-app-ledger" class="zuvi-app-mention" data-zuvi-app="ledger" data-zuvi-link="zuvi-app://ledger">记账</a>';
    expect(sanitizeMarkdownHtml(mention)).not.toContain("data-zuvi-link");
    const restore = appLinksSeam.fill({ parseAppLink: (text) => (text === "zuvi-app://ledger" ? { appId: "ledger", action: null, params: {}, href: text } : null) });
    try {
      expect(sanitizeMarkdownHtml(mention)).toContain('data-zuvi-link="zuvi-app://ledger"');
    } finally {
      restore();
    }
  });
});
