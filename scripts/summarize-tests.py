#!/usr/bin/env python3
"""Adds up the results of every suite's log into one closing line: 'tests: N passed, N failed',
preceded by the name of every failed test, so the last lines of a run say what to look at."""
import pathlib
import re
import sys

passed = failed = 0
failures = []
for log in sorted(pathlib.Path(sys.argv[1]).glob("*.log")):
    text = re.sub(r"\x1b\[[0-9;]*m", "", log.read_text(errors="replace"))
    ctest = re.search(r"tests passed, (\d+) tests? failed out of (\d+)", text)
    if ctest:
        failed += int(ctest.group(1))
        passed += int(ctest.group(2)) - int(ctest.group(1))
        block = re.search(r"The following tests FAILED:\n((?:\s+\d+ - .*\n?)+)", text)
        if block:
            failures += [f"{log.stem}: {line.strip()}" for line in block.group(1).splitlines() if line.strip()]
        continue
    vitest = re.search(r"^\s*Tests\s+(.*)$", text, re.MULTILINE)
    if vitest:
        counts = dict((word, int(n)) for n, word in re.findall(r"(\d+) (passed|failed)", vitest.group(1)))
        passed += counts.get("passed", 0)
        failed += counts.get("failed", 0)
        # Vitest names each failed test once in its summary as " FAIL  file > suite > test".
        names = dict.fromkeys(m.strip() for m in re.findall(r"^\s*FAIL\s+(.*\S)\s*$", text, re.MULTILINE))
        failures += [f"{log.stem}: {name}" for name in names]
for line in failures:
    print(f"failed: {line}")
print(f"tests: {passed} passed, {failed} failed")
