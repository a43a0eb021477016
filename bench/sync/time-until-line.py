#!/usr/bin/env python3
# Seconds from start until a line equal to LINE shows on COMMAND's stdout
# ("nan" when it never does); the command runs to its end either way.
#   time-until-line.py LINE COMMAND [ARGS...]
import subprocess
import sys
import time

want, cmd = sys.argv[1], sys.argv[2:]
start = time.monotonic()
p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
seen = None
for out in p.stdout:
    if seen is None and out.rstrip("\n") == want:
        seen = time.monotonic() - start
p.wait()
print(f"{seen:.3f}" if seen is not None else "nan")
