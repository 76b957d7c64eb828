#!/usr/bin/env python3
"""Adds up the results of every suite's log into one closing line: 'tests: N passed, N failed'."""
import pathlib
import re
import sys

passed = failed = 0
for log in sorted(pathlib.Path(sys.argv[1]).glob("*.log")):
    text = re.sub(r"\x1b\[[0-9;]*m", "", log.read_text(errors="replace"))
    ctest = re.search(r"tests passed, (\d+) tests? failed out of (\d+)", text)
    if ctest:
        failed += int(ctest.group(1))
        passed += int(ctest.group(2)) - int(ctest.group(1))
        continue
    vitest = re.search(r"^\s*Tests\s+(.*)$", text, re.MULTILINE)
    if vitest:
        counts = dict((word, int(n)) for n, word in re.findall(r"(\d+) (passed|failed)", vitest.group(1)))
        passed += counts.get("passed", 0)
        failed += counts.get("failed", 0)
print(f"tests: {passed} passed, {failed} failed")
