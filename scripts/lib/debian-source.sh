# Sourced by the dep-build scripts: fetches Debian source packages through a
# private apt configuration under $deps/apt, whose deb-src entries are derived
# from the machine's own apt sources, so no archive address is written into
# the project. The caller sets $deps and defines say().
# shellcheck shell=bash

: "${deps:?the caller sets deps}"

apt_dir=$deps/apt
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)

# Writes a deb-src twin of every deb entry of the machine's sources: deb822
# stanzas (*.sources) with their Types line changed, one-line entries
# (sources.list, *.list) with their first word changed.
derive_sources() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$f" >>"$apt_dir/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print
         }' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  if ! grep -q -r -E '^(deb-src|Types: deb-src)' "$apt_dir/sources.list" "$apt_dir/sources.list.d"; then
    say "no deb entries in /etc/apt to derive source entries from" >&2
    exit 1
  fi
}

apt_ready=
apt_update() {
  [ -n "$apt_ready" ] && return
  derive_sources
  say "reading the source package lists"
  apt-get "${apt_opts[@]}" -q update >"$apt_dir/update.log" 2>&1 ||
    { cat "$apt_dir/update.log" >&2; exit 1; }
  apt_ready=1
}

# fetch_source PACKAGE [VERSION]: unpacks Debian's source package (with its
# patches applied) under src/ once and sets $src to its directory.
src=
fetch_source() {
  local pkg=$1 version=${2:-} spec=$1
  [ -n "$version" ] && spec="$pkg=$version"
  src=$(find "$deps/src/$pkg" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1 || true)
  if [ -z "$src" ]; then
    apt_update
    rm -rf "$deps/src/$pkg" && mkdir -p "$deps/src/$pkg"
    (cd "$deps/src/$pkg" && apt-get "${apt_opts[@]}" -q source "$spec" >/dev/null)
    src=$(find "$deps/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  fi
}

# The source version of an installed Debian package (the same version is
# built for mingw), or nothing when it is not installed.
installed_version() {
  dpkg-query -W -f='${source:Version}\n' "$1" 2>/dev/null | head -n 1 || true
}

