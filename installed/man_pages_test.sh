#!/usr/bin/env bash
# The installed manual pages as man shows them: without a warning, and with
# their Russian texts intact in a UTF-8 locale and in Latin letters in the C
# locale (never dropped, never as mojibake such as "Ð ").
#   man_pages_test.sh          (CHIPTOOLS_STAGE_PREFIX names the staged install)
# Exit code 77 (skipped) when there is no staged install or no man.
set -uo pipefail
stage=${CHIPTOOLS_STAGE_PREFIX:-}
if [ -z "$stage" ] || [ ! -d "$stage/share/man/man1" ]; then
  echo "no staged install at '${stage}': run cmake --install build --prefix build/stage first"
  exit 77
fi
command -v man >/dev/null || { echo "man is not installed"; exit 77; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

render() {  # LOCALE PAGE: the text man shows, warnings on standard error
  LC_ALL=$1 MANWIDTH=80 man --nh --nj --warnings -l "$2" | col -bx
}

pages=("$stage"/share/man/man*/*.gz "$stage"/share/man/ru/man*/*.gz)
for page in "${pages[@]}"; do
  for locale in C.UTF-8 C; do
    warnings=$(render "$locale" "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page") in $locale: $warnings"
    text=$(render "$locale" "$page" 2>/dev/null)
    if grep -q 'Ð\|Ñ\|Ã' <<<"$text"; then fail "$(basename "$page") in $locale shows mojibake"; fi
  done
done

# A Russian text of each page that has one, as each locale shows it.
expect() {  # PAGE LOCALE TEXT
  local page=$stage/share/man/$1.gz
  [ -e "$page" ] || return 0  # brennik(1) is not built without the window
  render "$2" "$page" 2>/dev/null | tr -s ' \n' ' ' | grep -qF "$3" ||
    fail "$1 in $2 does not show \"$3\""
}
# The English page quotes the English window, the Russian page the Russian one.
expect man1/brennik.1 C.UTF-8 "Identify chip"
expect man1/brennik.1 C.UTF-8 "Work with the emulator"
expect ru/man1/brennik.1 C.UTF-8 "Определить чип"
expect ru/man1/brennik.1 C.UTF-8 "Работать с эмулятором"
expect ru/man1/brennik.1 C "Opredelit' chip"
expect ru/man1/brennik.1 C "Tablitsa chipov..."
expect man1/brennik-cli.1 C.UTF-8 "нет прав на доступ"
expect man1/brennik-cli.1 C "net prav na dostup"
expect man5/chips.db.5 C.UTF-8 "Ошибка при открытии базы данных чипов!"
expect man5/chips.db.5 C "Oshibka pri otkrytii bazy dannykh chipov!"
expect ru/man1/brennik-cli.1 C.UTF-8 "нет прав на доступ"
expect ru/man1/vestral.1 C.UTF-8 "последовательный загрузчик"
expect ru/man5/chips.db.5 C.UTF-8 "Ошибка при открытии базы данных чипов!"
expect ru/man5/chips.db.5 C "Oshibka pri otkrytii bazy dannykh chipov!"

# man finds each Russian page by the language asked for, the English one otherwise.
for name in brennik brennik-cli vestral chips.db; do
  russian=$(MANPATH=$stage/share/man man -L ru -w "$name" 2>/dev/null)
  english=$(MANPATH=$stage/share/man man -L en -w "$name" 2>/dev/null)
  if [ -z "$english" ]; then continue; fi  # brennik(1) is not built without the window
  [[ $russian == "$stage/share/man/ru/"* ]] || fail "man -L ru $name finds '$russian', not the Russian page"
  [[ $english != "$stage/share/man/ru/"* ]] || fail "man -L en $name finds the Russian page"
  # A Russian locale, where one is installed, finds it as well.
  if locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
    local_ru=$(LC_ALL=ru_RU.UTF-8 MANPATH=$stage/share/man man -w "$name" 2>/dev/null)
    [[ $local_ru == "$stage/share/man/ru/"* ]] || fail "LC_ALL=ru_RU.UTF-8 man $name finds '$local_ru'"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures fault(s) in the manual pages"; exit 1; }
echo "${#pages[@]} pages render cleanly"
