#!/usr/bin/env python3
"""Checks the installer's own part: the executable's size less the embedded
payload archive (the SOURCE1 resource), against a budget in bytes.

    check_size.py TelvoriaSetup.exe Setup_files.zip BUDGET

Prints the figures either way, so that a failure tells by how much.
"""
import os
import sys


def main():
    exe, payload, budget = sys.argv[1], sys.argv[2], int(sys.argv[3])
    total, archive = os.path.getsize(exe), os.path.getsize(payload)
    own = total - archive
    print(f"installer {total} bytes = own part {own} + payload archive {archive}; "
          f"budget for the own part {budget}")
    if own > budget:
        print(f"FAIL own part {own - budget} bytes over budget")
        return 1
    print(f"ok   own part {budget - own} bytes under budget")
    return 0


if __name__ == "__main__":
    sys.exit(main())
