#!/usr/bin/env python3
"""Checks that a Windows executable imports nothing Windows XP SP3 lacks, so
that XP's loader starts it (a missing import makes the loader refuse the
whole program before any of its code runs, and Wine, which exports
everything, never shows it).

    xp_imports.py [--expect-missing NAME] EXE OBJDUMP CC

Offline, without XP's DLLs at hand, a function counts as newer than XP when
 - the SDK headers (mingw-w64's, through the cross compiler CC) declare it
   only for newer systems: the identifiers the headers give at
   _WIN32_WINNT 0x0A00 and not at 0x0501 (and GDI+ 1.1 against 1.0);
 - it is one of the few the headers declare for XP although XP lacks them;
 - it is imported by name from a DLL that XP exports it from by ordinal only;
 - it is a secure-CRT function (name ending in _s) of msvcrt.dll, which XP's
   msvcrt.dll does not have.
Every imported DLL must also be one XP has.

With --expect-missing NAME the check must fail and name NAME among the
missing imports (the test that the check catches a newer call); exit 0 then.
"""
import re
import subprocess
import sys
import tempfile

XP_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "gdiplus.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "uxtheme.dll", "msimg32.dll", "version.dll", "riched20.dll", "msftedit.dll", "winmm.dll",
}

# Declared by the headers for XP, missing on XP SP3: the DLL search calls of
# Windows 8 (also Vista and 7 with update KB2533623).
DECLARED_BUT_NEWER = {"SetDefaultDllDirectories", "AddDllDirectory", "RemoveDllDirectory"}

# Exported by XP by ordinal only (by name from Vista on).
ORDINAL_ONLY_ON_XP = {
    "shlwapi.dll": {
        "SHCreateMemStream", "IStream_Read", "IStream_Write", "IStream_Reset", "IStream_Size",
        "IUnknown_Set", "IUnknown_AtomicRelease", "IUnknown_GetWindow", "IUnknown_SetSite",
        "IUnknown_QueryService", "SHAllocShared", "SHLockShared", "SHUnlockShared",
        "SHFreeShared", "SHFormatDateTimeA", "SHFormatDateTimeW", "SHMessageBoxCheckA",
        "SHMessageBoxCheckW", "SHCreateWorkerWindowW", "SHGetViewStatePropertyBag",
    },
}

C_HEADERS = [
    "windows.h", "shlobj.h", "shlwapi.h", "shellapi.h", "shobjidl.h", "commdlg.h", "commctrl.h",
    "uxtheme.h", "tlhelp32.h", "richedit.h", "mmsystem.h", "objbase.h", "oleauto.h", "winver.h",
]


def identifiers(cc, source, language, defines):
    with tempfile.NamedTemporaryFile("w", suffix=".c" if language == "c" else ".cpp") as f:
        f.write(source)
        f.flush()
        args = [cc, "-E", "-P", "-x", language, f.name] + ["-D" + d for d in defines]
        text = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"\b[A-Za-z_][A-Za-z0-9_]*\b", text))


def newer_than_xp(cc):
    c_source = "".join(f"#include <{h}>\n" for h in C_HEADERS)
    base = ["UNICODE", "_UNICODE"]
    xp = ["_WIN32_WINNT=0x0501", "WINVER=0x0501"]
    recent = ["_WIN32_WINNT=0x0A00", "WINVER=0x0A00"]
    names = identifiers(cc, c_source, "c", base + recent) - identifiers(cc, c_source, "c", base + xp)
    # GDI+'s flat functions: 1.1 came with Vista.
    gdiplus = "#include <windows.h>\n#include <objidl.h>\n#include <gdiplus.h>\n"
    names |= (identifiers(cc, gdiplus, "c++", base + recent + ["GDIPVER=0x0110"]) -
              identifiers(cc, gdiplus, "c++", base + recent + ["GDIPVER=0x0100"]))
    return names | DECLARED_BUT_NEWER


def imports(objdump, exe):
    """{dll (lower case): [function names; '#n' for an import by ordinal]}"""
    text = subprocess.run([objdump, "-p", exe], capture_output=True, text=True, check=True).stdout
    table = {}
    dll = None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            table.setdefault(dll, [])
            continue
        if dll is None:
            continue
        if not line.strip():
            # The table of one DLL ends with an empty line.
            if table[dll]:
                dll = None
            continue
        m = re.match(r"\s*[0-9a-fA-F]+\s+(\d+)\s+(\S+)", line)
        if m:
            table[dll].append("#" + m.group(1) if m.group(2) == "<none>" else m.group(2))
    return table


def missing_on_xp(exe, objdump, cc):
    """[(dll, function or None, reason)] for every import XP SP3 cannot satisfy."""
    newer = newer_than_xp(cc)
    problems = []
    for dll, functions in sorted(imports(objdump, exe).items()):
        if dll not in XP_DLLS:
            problems.append((dll, None, "DLL not on Windows XP (or not a system DLL)"))
        for fn in functions:
            if fn.startswith("#"):
                continue
            if fn in newer:
                problems.append((dll, fn, "declared for newer systems only"))
            elif fn in ORDINAL_ONLY_ON_XP.get(dll, ()):
                problems.append((dll, fn, "exported by ordinal only on Windows XP"))
            elif dll == "msvcrt.dll" and fn.endswith("_s"):
                problems.append((dll, fn, "secure CRT function, not in XP's msvcrt.dll"))
    return problems


def report(problems):
    for dll, fn, why in problems:
        print(f"  {dll}{'!' + fn if fn else ''}: {why}")


def main(argv):
    expect = None
    if len(argv) >= 2 and argv[0] == "--expect-missing":
        expect, argv = argv[1], argv[2:]
    exe, objdump, cc = argv[:3]
    problems = missing_on_xp(exe, objdump, cc)
    if expect is not None:
        found = any(fn == expect for _, fn, _ in problems)
        print(("ok   " if found else "FAIL ") + f"the check names {expect} as missing on Windows XP")
        report(problems)
        return 0 if found else 1
    print(("ok   " if not problems else "FAIL ") + "every import is present on Windows XP SP3")
    report(problems)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
