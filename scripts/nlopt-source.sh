#!/usr/bin/env bash
# Fetches the source of the NLopt that the command line loads (Debian's
# source package of the installed libnlopt0, checked by apt against the
# archive's signed index) and unpacks it, with Debian's patches, into a cache
# outside the repository; prints the unpacked folder. The browser build
# compiles its optimisers from it, so that calibration in the page runs the
# same algorithms, in the same version, as the program.
# Usage: scripts/nlopt-source.sh   (QUELMA3_CACHE names the cache folder)
set -euo pipefail
cache="${QUELMA3_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quelma3}"
version=$(dpkg-query -W -f='${source:Version}' libnlopt0 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "nlopt-source.sh: libnlopt0 is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
upstream=${version%-*}
dir="$cache/nlopt-$version"
if [ -f "$dir/.unpacked" ]; then
  echo "$dir/src"
  exit 0
fi
for tool in apt-get dpkg-source; do
  if ! command -v "$tool" >/dev/null; then
    echo "nlopt-source.sh: $tool is missing (scripts/setup.sh installs dpkg-dev)" >&2
    exit 1
  fi
done
# A private list of sources and package lists, so that the system's apt
# configuration is neither needed nor changed: only Debian's source index of
# the release the machine runs, signed by Debian's archive keys.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mkdir -p "$cache"
work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/download"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" \
  > "$work/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/lists" -o APT::Sandbox::User=root)
echo "nlopt-source.sh: fetching Debian's source of nlopt $version into $dir" >&2
fetch_failed() {
  echo "nlopt-source.sh: Debian's source of nlopt $version could not be fetched from deb.debian.org" \
       "(the first browser build needs the network; later ones use $dir)" >&2
  exit 1
}
apt-get "${apt_options[@]}" -qq update >&2 || fetch_failed
(cd "$work/download" && apt-get "${apt_options[@]}" -qq source --download-only "nlopt=$version" >&2) || fetch_failed
rm -rf "$work/src"
# apt has checked the files against the signed index; dpkg-source's own
# warning that it cannot check the uploader's signature is noise here.
if ! dpkg-source --no-copy -x "$work/download/nlopt_${version#*:}.dsc" "$work/src" >"$work/unpack.log" 2>&1; then
  cat "$work/unpack.log" >&2
  exit 1
fi
[ -f "$work/src/src/api/nlopt.h" ] || { echo "nlopt-source.sh: the unpacked source has no src/api/nlopt.h" >&2; exit 1; }
# Into place in one step: a build that runs at the same time either finds
# the whole folder or none; when two fetch at once, the first one in stays.
mkdir -p "$work/package"
mv "$work/src" "$work/package/src"
echo "$upstream" > "$work/package/.unpacked"
mv -T "$work/package" "$dir" 2>/dev/null || [ -f "$dir/.unpacked" ] || {
  echo "nlopt-source.sh: $dir cannot be made" >&2
  exit 1
}
echo "$dir/src"
