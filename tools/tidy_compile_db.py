#!/usr/bin/env python3
"""Writes a compile database clang-tidy can read: the GCC build's own, without
the GCC precompiled header and the flags clang does not know."""
import json
import shlex
import sys

source, target = sys.argv[1], sys.argv[2]
GCC_ONLY = {"-fcoroutines", "-Winvalid-pch", "-fno-sanitize-recover=undefined"}

entries = []
for entry in json.load(open(source)):
    args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-include", "-Xclang"):
            skip = True  # the precompiled header (and its clang spelling)
            continue
        if arg in GCC_ONLY or arg.startswith("-fsanitize") or arg.startswith("-include"):
            continue
        kept.append(arg)
    entries.append({"directory": entry["directory"], "file": entry["file"], "arguments": kept})
json.dump(entries, open(target, "w"), indent=1)
