#!/bin/sh
# Fails when a test binary lists a test whose name or parameter is not
# readable: a parameter printed as raw bytes ("8-byte object <...>"), an
# address, or a case known only by its number ("Suite/Test/3").
status=0
for binary in "$@"; do
  listing=$("$binary" --gtest_list_tests) || { echo "$binary: cannot list its tests"; status=1; continue; }
  bad=$(printf '%s\n' "$listing" | grep -E -e '-byte object' -e '0x[0-9a-fA-F]{6,}' -e '^  [^ ]*/[0-9]+( |$)')
  if [ -n "$bad" ]; then
    echo "$binary: unreadable test names:"
    printf '%s\n' "$bad"
    status=1
  fi
done
exit $status
