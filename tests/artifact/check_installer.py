#!/usr/bin/env python3
"""Checks the installer executable as shipped: a 32-bit (i386) GUI program
that imports only system DLLs, with the elevation manifest, the version block
and one main icon group of eight images.

    check_installer.py TelvoriaSetup.exe OBJDUMP WINDRES CC

CC is the cross C compiler, whose SDK headers tell which imports are newer
than Windows XP (xp_imports.py).
"""
import re
import struct
import subprocess
import sys
import tempfile

import xp_imports

SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "gdiplus.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "uxtheme.dll", "msimg32.dll", "bcrypt.dll", "version.dll", "riched20.dll", "msftedit.dll",
    "dwmapi.dll", "winmm.dll",
}

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def read_res(path):
    """Yields (type, name, data) from a compiled .res file."""
    data = open(path, "rb").read()
    pos = 0

    def ident(p):
        if struct.unpack_from("<H", data, p)[0] == 0xFFFF:
            return struct.unpack_from("<H", data, p + 2)[0], p + 4
        end = p
        while struct.unpack_from("<H", data, end)[0] != 0:
            end += 2
        return data[p:end].decode("utf-16-le"), end + 2

    while pos + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, pos)
        rtype, p = ident(pos + 8)
        name, p = ident(p)
        body = data[pos + header: pos + header + size]
        if size:
            yield rtype, name, body
        pos = (pos + header + size + 3) & ~3


def main():
    exe, objdump, windres, cc = sys.argv[1:5]
    headers = subprocess.run([objdump, "-p", exe], capture_output=True, text=True, check=True).stdout
    check("file format pei-i386" in headers, "PE32 for i386")
    check(re.search(r"Subsystem\s+00000002", headers) is not None, "GUI subsystem")
    dlls = {m.lower() for m in re.findall(r"DLL Name: (\S+)", headers)}
    check(dlls and dlls <= SYSTEM_DLLS, f"imports only system DLLs ({', '.join(sorted(dlls))})")
    missing = xp_imports.missing_on_xp(exe, objdump, cc)
    check(not missing, "every imported DLL and function is present on Windows XP SP3")
    xp_imports.report(missing)

    with tempfile.NamedTemporaryFile(suffix=".res") as res:
        subprocess.run([windres, "-i", exe, "-O", "res", "-o", res.name], check=True)
        resources = list(read_res(res.name))

    manifests = [d for t, n, d in resources if t == 24 and n == 1]
    check(len(manifests) == 1, "one application manifest")
    manifest = manifests[0].decode("utf-8") if manifests else ""
    check(re.search(r'<assemblyIdentity[^>]*name="UACAwareApplication"[^>]*version="1.0.0.0"',
                    manifest) is not None, "assembly identity UACAwareApplication 1.0.0.0")
    check('level="requireAdministrator"' in manifest, "requests administrator rights")
    check("supportedOS" not in manifest, "no supported-OS list")
    check(re.search(r"<dpiAwareness[^>]*>\s*PerMonitorV2,PerMonitor\s*</dpiAwareness>", manifest)
          is not None, "aware of each monitor's density (per-monitor v2, then v1)")
    check(re.search(r"<dpiAware[^>]*>\s*true/pm\s*</dpiAware>", manifest) is not None,
          "aware of the density where the newer setting is unknown")

    versions = [d for t, n, d in resources if t == 16]
    check(len(versions) == 1, "one version block")
    block = versions[0] if versions else b""
    fixed = block.find(struct.pack("<I", 0xFEEF04BD))
    if fixed >= 0:
        fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from("<IIII", block, fixed + 8)
        check((fv_ms, fv_ls) == (0x00010000, 0), "file version 1.0.0.0")
        check((pv_ms, pv_ls) == (0x00040000, 0), "product version 4.0.0.0")
    text = block.decode("utf-16-le", errors="replace")
    check("FileDescription\x00Telvoria Installer" in text.replace("\x00\x00", "\x00"),
          'file description "Telvoria Installer"')

    groups = [(n, d) for t, n, d in resources if t == 14]
    check(len(groups) == 1, "one icon group")
    if groups:
        count = struct.unpack_from("<H", groups[0][1], 4)[0]
        check(count == 8, f"main icon with eight images ({count})")

    # The engine's messages, 25101-25729, as string tables (16 strings per block).
    blocks = {n for t, n, d in resources if t == 6 and isinstance(n, int)}
    check(25101 // 16 + 1 in blocks and 25729 // 16 + 1 in blocks,
          "engine messages 25101 and 25729 in the string tables")

    # The payload: a ZIP under one top folder, every file encrypted.
    payloads = [d for t, n, d in resources if t == 10 and n == "SOURCE1"]
    check(len(payloads) == 1, "payload resource SOURCE1")
    if payloads:
        import io
        import zipfile
        names = []
        try:
            with zipfile.ZipFile(io.BytesIO(payloads[0])) as z:
                infos = z.infolist()
                names = [i.filename for i in infos]
                files = [i for i in infos if not i.is_dir()]
                check(files and all(i.flag_bits & 1 for i in files),
                      "every payload file traditionally encrypted")
        except zipfile.BadZipFile:
            check(False, "payload is a ZIP archive")
        top = "Telvoria PDF Viewer/"
        check(names and all(n.startswith(top) for n in names), "payload entries under " + top)
        for needed in ("TL_PDFViewer.exe", "Uninstall.exe", "assoc.exe", "PDFIcons.dll",
                       "Language/English.txt", "Language/Russian.txt", "Language/rus_eng.sil",
                       "Telvoria PDF Viewer WebSite.url"):
            check(top + needed in names, "payload holds " + needed)

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
