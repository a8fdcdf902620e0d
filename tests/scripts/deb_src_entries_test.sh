#!/usr/bin/env bash
# The deb-src entries of setup-deps mirror the apt configuration they are
# given, in both formats apt reads, and nothing else.
set -euo pipefail
script=${1:?path of scripts/deb-src-entries.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
expect() {  # name, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; echo "--- expected"; printf '%s\n' "$2"; echo "--- got"; printf '%s\n' "$3"
    fail=1
  else
    echo "ok: $1"
  fi
}

# Case 1: deb822 only, with comments, a disabled stanza, a source stanza, a
# key given inline over continuation lines and a file apt would not read.
etc=$work/deb822
mkdir -p "$etc/sources.list.d"
cat > "$etc/sources.list.d/main.sources" <<'S'
# the distribution
Types: deb
URIs: file:/srv/mirror/debian
Suites: stable stable-updates
Components: main contrib
Signed-By: /usr/share/keyrings/archive.gpg

Types: deb
Enabled: no
URIs: file:/srv/disabled/debian
Suites: stable
Components: main

Types: deb-src
URIs: file:/srv/already/debian
Suites: stable
Components: main
S
cat > "$etc/sources.list.d/extra.sources" <<'S'
types: deb
uris: file:/srv/other/repo
suites: stable-security
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 AAAA
 -----END PGP PUBLIC KEY BLOCK-----
S
printf 'Types: deb\nURIs: file:/srv/ignored/x\nSuites: s\nComponents: c\n' \
  > "$etc/sources.list.d/old.sources.disabled"
expect "deb822 stanzas mirrored" "$(cat <<'S'
Types: deb-src
uris: file:/srv/other/repo
suites: stable-security
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 AAAA
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb-src
URIs: file:/srv/mirror/debian
Suites: stable stable-updates
Components: main contrib
Signed-By: /usr/share/keyrings/archive.gpg
S
)" "$("$script" sources "$etc")"
expect "no one-line entries in a deb822-only set-up" "" "$("$script" list "$etc")"

# Case 2: the one-line format in sources.list and sources.list.d/*.list.
etc=$work/oneline
mkdir -p "$etc/sources.list.d"
cat > "$etc/sources.list" <<'S'
# deb file:/srv/commented/debian stable main
deb file:/srv/mirror/debian stable main
  deb [arch=amd64 signed-by=/k.gpg] file:/srv/mirror/debian-security stable-security main
deb-src file:/srv/already/debian stable main
S
echo 'deb file:/srv/extra/apt stable main' > "$etc/sources.list.d/extra.list"
echo 'deb file:/srv/ignored/apt stable main' > "$etc/sources.list.d/extra.list.save"
expect "one-line entries mirrored" "$(cat <<'S'
deb-src file:/srv/mirror/debian stable main
deb-src [arch=amd64 signed-by=/k.gpg] file:/srv/mirror/debian-security stable-security main
deb-src file:/srv/extra/apt stable main
S
)" "$("$script" list "$etc")"
expect "no stanzas in a one-line set-up" "" "$("$script" sources "$etc")"

# Case 3: nothing configured.
mkdir -p "$work/empty"
expect "empty configuration" "" "$("$script" sources "$work/empty")$("$script" list "$work/empty")"

exit $fail
