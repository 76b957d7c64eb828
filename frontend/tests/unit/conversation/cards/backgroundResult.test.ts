// Parsing background-job notices into Markdown and text segments.
import { describe, expect, it } from "vitest";
import { jobResultSegments, parseBackgroundJobs, parseBackgroundResult } from "../../../../src/conversation/markers/backgroundResult";

const wrap = (body: string) => `<system-notice>\n${body}\n</system-notice>`;

describe("background result parser", () => {
  it.each([
    [
      "a single job's output",
      "<system-notice>\nBackground job j1 has completed.\n<task-result id=\"j1\">\n<output>\n**done**\n</output>\n</task-result>\n</system-notice>",
      [{ format: "markdown", text: "**done**" }],
    ],
    ["plain text without wrapper or result", "just a note\n\nwith lines", [{ format: "text", text: "just a note\n\nwith lines" }]],
    [
      "an escaped wrapper, a preview and a merge summary",
      "&lt;system-notice>\nResume your work using the result below.\n<task-result id=\"j\">\n<meta status=\"done\"/>\n<preview chars=\"10\">\npart of it\n</preview>\n<merge-summary>merged 2 files</merge-summary>\ntrailing words\n</task-result>\n</system-notice>",
      [{ format: "markdown", text: "part of it", truncated: true }, { format: "text", text: "merged 2 files" }, { format: "text", text: "trailing words" }],
    ],
    [
      "an unclosed result drops its loose ending",
      wrap("Background job j2 has completed.\n<task-result id=\"j2\">\nsome output\nAgent: agent://reviewer\nreviewer is now idle — message it to continue\n"),
      [{ format: "text", text: "some output" }],
    ],
    [
      "an abort reason loses its resume sentence; an error and text around the result stay",
      wrap("Background job j3 has completed.\nbefore\n<task-result id=\"j3\">\n<abort-reason>user stopped it — the agent is still live with its full context; message it via hub send to resume instead of redoing the work.</abort-reason>\n<error>exit 1</error>\n</task-result>\nafter"),
      [{ format: "text", text: "before" }, { format: "text", text: "user stopped it" }, { format: "text", text: "exit 1" }, { format: "text", text: "after" }],
    ],
  ])("%s", (_, input, expected) => {
    expect(parseBackgroundResult(input)).toEqual(expected);
  });

  it("splits the several-jobs form at its job lines and picks one job's part", () => {
    const input = wrap(
      "2 background jobs have completed. Resume your work using the results below.\n── Job a1 ──\n<task-result id=\"a1\">\n<output>\nA\n</output>\n</task-result>\n── Job b2 ──\n<task-result id=\"b2\">\n<error>B failed</error>\n</task-result>",
    );
    expect(parseBackgroundJobs(input)).toEqual([
      { jobId: "a1", segments: [{ format: "markdown", text: "A" }] },
      { jobId: "b2", segments: [{ format: "text", text: "B failed" }] },
    ]);
    expect(jobResultSegments(input, "b2", 0)).toEqual([{ format: "text", text: "B failed" }]);
    expect(jobResultSegments(input, "unknown", 0)).toEqual([{ format: "markdown", text: "A" }]);
  });
});
