#!/usr/bin/env python3
# Seconds from start until a line equal to LINE shows on COMMAND's stdout
# ("nan" when it never does); the command runs to its end either way. With
# --to-end: seconds to the command's end, "nan" unless LINE showed.
#   time-until-line.py [--to-end] LINE COMMAND [ARGS...]
import subprocess
import sys
import time

to_end = sys.argv[1] == "--to-end"
args = sys.argv[2:] if to_end else sys.argv[1:]
want, cmd = args[0], args[1:]
start = time.monotonic()
p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
seen = None
for out in p.stdout:
    if seen is None and out.rstrip("\n") == want:
        seen = time.monotonic() - start
p.wait()
if to_end and seen is not None:
    seen = time.monotonic() - start
print(f"{seen:.3f}" if seen is not None else "nan")
