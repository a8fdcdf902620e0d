#!/usr/bin/env bash
# Prints deb-src entries that mirror the machine's own deb entries: the same
# URIs, suites, components and keys, only the type changed. The build needs
# Debian's source packages (libbzip2 for mingw), and the right place to get
# them from is wherever this machine already gets its binary packages.
#
#   deb-src-entries.sh sources [APT_ETC]   deb822 stanzas from *.sources
#   deb-src-entries.sh list [APT_ETC]      one-line entries from sources.list
#                                          and *.list
# APT_ETC defaults to /etc/apt. Prints nothing when there is no deb entry.
set -euo pipefail

mode=${1:?usage: deb-src-entries.sh sources|list [APT_ETC]}
etc=${2:-/etc/apt}

# apt reads only these names; everything else in the folder (backups,
# disabled files) is ignored, and so is it here.
files_with_extension() {  # extension
  local f
  for f in "$etc/sources.list.d"/*."$1"; do
    case "$(basename "$f")" in
      *[!A-Za-z0-9_.-]*) continue ;;
    esac
    [ -f "$f" ] && printf '%s\0' "$f"
  done
  return 0
}

case $mode in
  sources)
    files_with_extension sources | xargs -0 -r awk '
      # A stanza is a run of non-blank lines; a field may continue on lines
      # that start with white space. Comments are dropped.
      function flush(   i) {
        if (n > 0 && is_deb && enabled) {
          print "Types: deb-src"
          for (i = 1; i <= n; i++) print lines[i]
          print ""
        }
        n = 0; is_deb = 0; enabled = 1; field = ""
      }
      BEGIN { n = 0; is_deb = 0; enabled = 1 }
      FNR == 1 { flush() }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        if ($0 ~ /^[^ \t]/) { field = tolower($0); sub(/:.*/, "", field) }
        if (field == "types") {
          line = " " $0 " "
          sub(/^ [^:]*:/, " ", line)
          if (line ~ /[ \t]deb[ \t]/) is_deb = 1
          next
        }
        if (field == "enabled") {
          if (tolower($0) ~ /:[ \t]*no[ \t]*$/) enabled = 0
          next
        }
        lines[++n] = $0
      }
      END { flush() }'
    ;;
  list)
    { [ -f "$etc/sources.list" ] && printf '%s\0' "$etc/sources.list"; files_with_extension list; } |
      xargs -0 -r sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p'
    ;;
  *)
    echo "deb-src-entries.sh: unknown mode $mode (sources or list)" >&2
    exit 2
    ;;
esac
