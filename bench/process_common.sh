# What the whole-process benchmark scripts share; sourced by them after they
# have set `bin` (the program) and `build` (its build directory).

# Ends the script when the program is not built.
need_program() {
  if [ ! -x "$bin" ]; then
    echo "no quelma3 executable in $build" >&2
    exit 1
  fi
}

# Ends the script when one of the named tools is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
  done
}

# A scratch directory in `work`, removed when the script ends.
make_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/quelma3-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}
