#!/usr/bin/env python3
"""Checks that every ctest test of a build has its time-out and its offscreen
platform: `scripts/check-test-properties.py build/plain`."""
import json
import subprocess
import sys

build = sys.argv[1]
listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]
bad = []
for test in tests:
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    if props.get("TIMEOUT", 0) <= 0 or "QT_QPA_PLATFORM=offscreen" not in env:
        bad.append(f'{test["name"]}: TIMEOUT={props.get("TIMEOUT")} ENVIRONMENT={env} LABELS={props.get("LABELS")}')
if not tests:
    bad.append("no tests listed")
for line in bad:
    print(line, file=sys.stderr)
print(f"{build}: {len(tests) - len(bad)} of {len(tests)} tests have a time-out and the offscreen platform")
sys.exit(1 if bad else 0)
