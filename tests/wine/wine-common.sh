# Sourced by the Wine scripts. Picks the Wine loader.
#
# Debian's 'wine' launcher always starts the 32-bit loader first. On a kernel
# without ia32 emulation that loader cannot run at all (exec format error), so
# 64-bit programs are started with the 64-bit loader directly, and 32-bit
# programs only where the kernel can run them.
TL_WINE64=/usr/lib/wine/wine64
TL_WINE32=/usr/lib/wine/wine

tl_can_run_32bit() {
  [ -x "$TL_WINE32" ] && "$TL_WINE32" --version >/dev/null 2>&1
}

# Prints "x86_64" or "i386" for a PE file.
tl_pe_machine() {
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read(4096)
off = struct.unpack_from('<I', d, 0x3c)[0]
m = struct.unpack_from('<H', d, off + 4)[0]
print({0x8664: 'x86_64', 0x14c: 'i386'}.get(m, hex(m)))
PY
}

tl_wine_for() {  # program -> loader path, or nothing when it cannot run here
  case "$(tl_pe_machine "$1")" in
    x86_64) echo "$TL_WINE64" ;;
    i386) if tl_can_run_32bit; then echo "$TL_WINE32"; fi ;;
  esac
}
