#!/usr/bin/env python3
"""A user at a terminal, for command-line tests.

    pty_session.py SCREEN STEPS -- PROGRAM [ARG ...]

Runs PROGRAM with a pseudo-terminal as its controlling terminal (standard
input, output and error on it, in the terminal's foreground), then plays
STEPS, a JSON list of ["expect", text] (wait until the screen shows text
once more) and ["send", text] (type it; "\\u0003" is Ctrl-C, which the
terminal turns into SIGINT). Writes what the screen showed to SCREEN and the
terminal's echo setting after the program ended to SCREEN.echo ("on"/"off").
Exits with the program's exit code (128 + signal when a signal ended it).
"""
import json
import os
import select
import subprocess
import sys
import termios
import time


def main():
    screen_path, steps = sys.argv[1], json.loads(sys.argv[2])
    argv = sys.argv[sys.argv.index("--") + 1:]
    master, slave = os.openpty()

    def become_terminal_owner():
        os.setsid()
        import fcntl
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    child = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, preexec_fn=become_terminal_owner,
                             close_fds=True)
    seen = b""
    deadline = time.time() + 60

    def read_some(wait):
        nonlocal seen
        ready, _, _ = select.select([master], [], [], wait)
        if ready:
            try:
                seen += os.read(master, 65536)
            except OSError:
                pass

    matched = 0  # the screen up to here has been expected already
    for kind, text in steps:
        if kind == "expect":
            want = text.encode()
            while seen.find(want, matched) < 0:
                if time.time() > deadline or child.poll() is not None:
                    read_some(0.1)
                    if seen.find(want, matched) >= 0:
                        break
                    sys.stderr.write(f"pty_session: never saw {text!r}; screen:\n{seen.decode(errors='replace')}\n")
                    child.kill()
                    sys.exit(99)
                read_some(0.2)
            matched = seen.find(want, matched) + len(want)
        else:
            os.write(master, text.encode())
    while child.poll() is None and time.time() < deadline:
        read_some(0.2)
    if child.poll() is None:
        child.kill()
    read_some(0.2)
    echo = termios.tcgetattr(slave)[3] & termios.ECHO
    with open(screen_path, "wb") as f:
        f.write(seen)
    with open(screen_path + ".echo", "w") as f:
        f.write("on" if echo else "off")
    code = child.wait()
    sys.exit(128 - code if code < 0 else code)


if __name__ == "__main__":
    main()
