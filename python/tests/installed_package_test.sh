#!/usr/bin/env bash
# The Python package installed by `cmake --install BUILD --prefix P` into a
# fresh prefix, imported from there (not from the build tree) and run; it must
# use the library installed beside it.
#   installed_package_test.sh BUILD SOURCE PYTHON SITE_PACKAGES_RELATIVE
set -euo pipefail
build=$1 source=$2 python=$3 site=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$prefix"
env -u PYTHONPATH PYTHONPATH="$prefix/$site" PYTHONDONTWRITEBYTECODE=1 "$python" - "$prefix" "$source" <<'PY'
import os, sys
prefix, source = sys.argv[1], sys.argv[2]
import quelma3
assert quelma3.__file__.startswith(prefix), quelma3.__file__
results = quelma3.run(quelma3.read(os.path.join(source, "examples", "cedar_river.qm3")))
assert results.points > 0
with open("/proc/self/maps") as maps:
    libraries = {line.split()[-1] for line in maps if "libquelma3" in line}
assert libraries and all(l.startswith(prefix) for l in libraries), libraries
print("quelma3", quelma3.__version__, "from", os.path.dirname(quelma3.__file__), "ran",
      results.points, "points")
PY
