#!/usr/bin/env bash
# Every example in the installed manual pages and README (and in the source
# tree's README) runs as written, with
# the staged install on PATH, from an empty folder, against the emulators.
#   examples_test.sh            (CHIPTOOLS_STAGE_PREFIX names the staged install)
#
# What counts as an example:
#   - in a manual page, each line of an .EX/.EE block is one command (file
#     contents are shown in .nf/.fi blocks instead); roff escapes are undone;
#   - in README.md, each line of a ```sh fenced block is one command.
# How they run: the blocks of one page run in order in one fresh folder, as a
# reader who follows the page; every command must end with exit code 0, its
# standard input empty. A command ending in & runs in the background; once it
# has printed its first line, the block's later /dev/pts/N (any N) is that line
# (the emulator prints the pseudo-terminal it serves). At the block's end each
# background program gets SIGTERM and must end with 0 (for a replaying
# emulator: the host did not depart from the recording). A path under /usr/ is
# the same path under the staged prefix. A trailing "# comment" is dropped.
# Skipped by rule, the whole block, since its later lines build on the first:
#   - a block that opens the window (brennik): it waits for a user;
#   - a block with brennik-cli without an --emulate option (not chips, --help
#     or --version), or a serial port other than the emulator's
#     (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, COMn, or vestral with no -c
#     /dev/pts/N): it needs the programmer or the chip.
# Exit code 77 (skipped) when there is no staged install.
set -uo pipefail

stage=${CHIPTOOLS_STAGE_PREFIX:-}
if [ -z "$stage" ] || [ ! -x "$stage/bin/vestral" ] || [ ! -d "$stage/share/man" ]; then
  echo "no staged install at '${stage}': run cmake --install build --prefix build/stage first"
  exit 77
fi

top=$(mktemp -d)
background=()
stop_background() {
  local pid status=0
  for pid in "${background[@]}"; do
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" || status=$?
  done
  background=()
  return "$status"
}
trap 'stop_background; rm -rf "$top"' EXIT

# A copy of the install, so that nothing an example does reaches the stage.
prefix=$top/prefix
cp -a "$stage" "$prefix"
sample_table=$prefix/share/brennik/chips.db
cp "$sample_table" "$top/chips.db.installed"
export PATH="$prefix/bin:$PATH" HOME=$top/home XDG_DATA_HOME=$top/home/.local/share
mkdir -p "$HOME"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Blocks as lines "N<TAB>command", N numbering the blocks of one file.
man_blocks() {
  gzip -dc "$1" | awk '/^\.EX/ { inside = 1; n++; next } /^\.EE/ { inside = 0; next }
                       inside && !/^\./ { print n "\t" $0 }' |
    sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\(ti/~/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}
readme_blocks() {
  awk '/^```sh$/ { inside = 1; n++; next } /^```/ { inside = 0; next } inside { print n "\t" $0 }' "$1"
}

# Why a command cannot run here, or nothing.
needs() {
  local line=$1
  if [[ $line =~ (^|[[:space:]])brennik([[:space:]]|$) ]]; then echo "the window"; return; fi
  if [[ $line =~ brennik-cli ]] && ! [[ $line =~ --emulate|[[:space:]]chips[[:space:]]|--help|--version ]]; then
    echo "the programmer"; return
  fi
  if [[ $line =~ /dev/tty(S|USB|ACM)|COM[0-9] ]] ||
     { [[ $line =~ (^|[[:space:]])vestral([[:space:]]|$) ]] && ! [[ $line =~ -c[[:space:]:]/dev/pts/ ]]; }; then
    echo "a chip on a serial port"; return
  fi
}

run_block() {  # FOLDER WHERE LINE...
  local folder=$1 where=$2 line why pty= out status
  shift 2
  for line in "$@"; do
    why=$(needs "$line")
    if [ -n "$why" ]; then echo "skip $where (needs $why): $line"; return; fi
  done
  for line in "$@"; do
    line=$(sed -E 's/[[:space:]]+#.*$//' <<<"$line")
    line=${line//\/usr\//$prefix/}
    [ -n "$pty" ] && line=$(sed -E "s|/dev/pts/[0-9N]+|$pty|g" <<<"$line")
    echo "run  $where: $line"
    out=$(mktemp -p "$top")
    if [[ $line =~ \&[[:space:]]*$ ]]; then
      (cd "$folder" && exec bash -c "exec ${line%&}" </dev/null >"$out" 2>&1) &
      background+=("$!")
      pty=
      for _ in $(seq 100); do
        # "boot-loader emulator on /dev/pts/N: vestral -c /dev/pts/N ..."
        pty=$(head -n 1 "$out" | grep -o '/dev/[^ :]*' | head -n 1)
        [[ $pty == /dev/* ]] && break
        pty=
        sleep 0.1
      done
      [ -n "$pty" ] || { fail "$where: $line printed no pseudo-terminal:"; cat "$out"; break; }
    else
      (cd "$folder" && timeout 120 bash -c "$line" </dev/null >"$out" 2>&1)
      status=$?
      if [ "$status" -ne 0 ]; then
        fail "$where: $line ended with $status:"
        cat "$out"
        break
      fi
    fi
  done
  stop_background || fail "$where: a background program ended with a failure"
  cmp -s "$sample_table" "$top/chips.db.installed" ||
    fail "$where: the installed sample table was changed (a user may not write it)"
}

run_file() {  # NAME BLOCKS-TEXT
  local name=$1 blocks=$2 folder number current= lines=()
  folder=$(mktemp -d -p "$top")
  if [ -z "$blocks" ]; then fail "$name: no example found"; return; fi
  while IFS=$'\t' read -r number line; do
    if [ "$number" != "$current" ] && [ ${#lines[@]} -gt 0 ]; then
      run_block "$folder" "$name example $current" "${lines[@]}"
      lines=()
    fi
    current=$number
    lines+=("$line")
  done <<<"$blocks"
  run_block "$folder" "$name example $current" "${lines[@]}"
}

for page in "$prefix"/share/man/man*/*.gz; do
  run_file "$(basename "$page" .gz)" "$(man_blocks "$page")"
done
run_file README.md "$(readme_blocks "$prefix/share/doc/chiptools/README.md")"
# The source tree's README (the installed one is the user's) runs against the same install.
run_file "README.md of the source tree" "$(readme_blocks "$(dirname "$0")/../README.md")"

[ "$failures" -eq 0 ] || { echo "$failures example(s) failed"; exit 1; }
echo "every example that can run here ran"
