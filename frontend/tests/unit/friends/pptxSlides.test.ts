// Slide text from .pptx files built here: slides come in number order from stored and deflated
// entries, and a deflate bomb stops at the cap (shown as "save first") instead of filling memory.
import { constants, deflateRawSync, inflateRawSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { fileErrorTextKey } from "../../../src/friends/files/fileTexts";
import { pptxSlides } from "../../../src/friends/files/pptxSlides";
import { zip, type ZipEntry } from "../../support/zipArchive";

const slideXml = (...paragraphs: string[]) =>
  `<p:sld><p:txBody>${paragraphs.map((text) => `<a:p><a:r><a:t>${text}</a:t></a:r></a:p>`).join("")}<a:p></a:p></p:txBody></p:sld>`;
const stored = (name: string, xml: string): ZipEntry => ({ name, data: Buffer.from(xml), method: 0, size: Buffer.byteLength(xml) });
const deflated = (name: string, xml: string): ZipEntry => ({ name, data: deflateRawSync(xml), method: 8, size: Buffer.byteLength(xml) });

/** 1 GiB of zeros deflated (about 1 MiB): one flushed 1 MiB piece repeated, then a final empty block. */
function deflatedGiB(): Uint8Array {
  const piece = deflateRawSync(Buffer.alloc(1024 * 1024), { level: 9, finishFlush: constants.Z_SYNC_FLUSH });
  return new Uint8Array(Buffer.concat([...Array.from({ length: 1024 }, () => piece), deflateRawSync(Buffer.alloc(0))]));
}

describe("pptxSlides", () => {
  it("reads slides 1, 2 and 10 in number order from stored and deflated entries", async () => {
    const archive = zip([
      deflated("ppt/slides/slide10.xml", "<p:sld><a:p><a:r><a:t>  </a:t></a:r></a:p></p:sld>"),
      stored("ppt/slides/slide2.xml", slideXml("只有一段 &amp; 实体 &#x4E2D;")),
      stored("ppt/slideLayouts/slideLayout1.xml", slideXml("layout")),
      deflated("PPT/SLIDES/SLIDE1.XML", slideXml("标题", "第一点", "第二点")),
    ]);
    expect(await pptxSlides(archive)).toEqual([
      { number: 1, title: "标题", paragraphs: ["第一点", "第二点"] },
      { number: 2, title: "只有一段 & 实体 中", paragraphs: ["只有一段 & 实体 中"] },
      { number: 10, title: "Slide 10", paragraphs: [] },
    ]);
  });

  it("stops a deflate bomb at the cap, whether its entry declares the truth or lies", async () => {
    const bomb = deflatedGiB();
    expect(bomb.length).toBeLessThan(2 * 1024 * 1024);
    expect(inflateRawSync(bomb.subarray(0, bomb.length / 1024 + 1), { finishFlush: constants.Z_SYNC_FLUSH }).length).toBe(1024 * 1024);
    for (const size of [1024 ** 3, 1000]) {
      const archive = zip([{ name: "ppt/slides/slide1.xml", data: bomb, method: 8, size }]);
      const failure = await pptxSlides(archive).then(() => null, (error: unknown) => error);
      expect(fileErrorTextKey(failure)).toBe("saveFirst");
    }
    const large = new Uint8Array(16 * 1024 * 1024 + 1);
    expect(fileErrorTextKey(await pptxSlides(large).catch((error: unknown) => error))).toBe("saveFirst");
  });
});
