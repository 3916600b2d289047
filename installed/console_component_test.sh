#!/usr/bin/env bash
# The console part alone, as the package chiptools-cli ships it: the build
# installed with `cmake --install --component cli` into an empty prefix has
# no window and nothing of it, no program that needs Qt or a display, and
# brennik-cli runs from there (finding its sample table) beside vestral.
#   console_component_test.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --component cli --prefix "$prefix" >/dev/null || { echo "FAIL: the install"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for program in brennik-cli vestral isp-loader-emulator; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
done
for window_file in bin/brennik share/man/man1/brennik.1.gz share/applications share/metainfo share/icons \
                   share/doc/chiptools/docs/brennik-window.md; do
  [ ! -e "$prefix/$window_file" ] || fail "$window_file comes with the console part"
done
for developer_page in fuzzing.md packaging.md reliability.md; do
  [ ! -e "$prefix/share/doc/chiptools/docs/$developer_page" ] || fail "the developers' $developer_page is installed"
done
grep -q '^## Start with the emulators' "$prefix/share/doc/chiptools/README.md" ||
  fail "the installed README is not the user's"
for program in "$prefix"/bin/*; do
  if ldd "$program" | grep -Eq 'libQt|libGL|libEGL|libgtk|libX11|libwayland'; then
    fail "$(basename "$program") links a graphical library: $(ldd "$program" | grep -E 'libQt|libGL|libgtk' | head -n 3)"
  fi
done
work=$(mktemp -d)
identified=$(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" XDG_DATA_HOME="$work/data" \
             "$prefix/bin/brennik-cli" --emulate identify 2>&1) || fail "brennik-cli --emulate identify: $identified"
grep -qE "(chip table|таблица чипов) $prefix/share/brennik/chips.db" <<<"$identified" ||
  fail "brennik-cli did not find the installed sample table: $identified"
rm -rf "$work"
[ "$failures" -eq 0 ] || exit 1
echo "the console part installs and runs alone"
