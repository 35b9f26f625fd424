#!/usr/bin/env bash
# Checks the bash completion of vesk-cli against the program itself: a table of command lines
# and the words each must (and must not) offer.
# Usage: check-completion.sh COMPLETION_SCRIPT VESK_CLI
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 COMPLETION_SCRIPT VESK_CLI" >&2; exit 2; }
script=$1
cli=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME/Documents/.vesk.data" "$work/docs/.vesk.data" "$work/docs/sub"
touch "$HOME/Documents/.vesk.data/501-5.txt" "$work/docs/.vesk.data/777-3.txt" \
      "$work/docs/.vesk.data/778-7.txt" "$work/docs/.vesk.data/2025-09-01 08-00-00.ass"
mkdir "$work/docs/.vesk.data/not-a-file"

# shellcheck source=/dev/null
source "$script"

failures=0
# check "WORDS" "CURRENT" "EXPECTED..." [-- "UNEXPECTED..."]: WORDS are the words before the
# cursor, split as bash splits them ('=' is a word of its own), CURRENT the word being completed.
check() {
  local before=$1 current=$2; shift 2
  local -a words
  read -r -a words <<<"$before"
  COMP_WORDS=("$cli" "${words[@]}" "$current")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vesk_cli
  local offered=" ${COMPREPLY[*]} " want=1 word
  for word in "$@"; do
    if [ "$word" = "--" ]; then want=0; continue; fi
    if [ $want -eq 1 ] && [[ $offered != *" $word "* ]]; then
      echo "FAIL: 'vesk-cli $before $current' does not offer '$word' (offers:$offered)" >&2
      failures=$((failures + 1))
    elif [ $want -eq 0 ] && [[ $offered == *" $word "* ]]; then
      echo "FAIL: 'vesk-cli $before $current' offers '$word' (offers:$offered)" >&2
      failures=$((failures + 1))
    fi
  done
}

# Commands and global options.
check "" "" files summary trim delete download subtitles -- --json
check "" "su" summary -- files
check "" "--" --documents --tz --help --version
check "--tz" "Asia/Sh" Asia/Shanghai -- files
check "files --tz =" "UT" UTC -- --json
check "subtitles --clock" "" instrument computer -- --json
check "export --clock =" "co" computer -- instrument
check "export --format" "" csv jsonl netcdf -- --json
check "export --all --step =" "n" native -- 1s
check "--documents $work/docs" "" files summary
# Each command's options, from its own help.
check "files" "--" --json --help --documents
check "summary" "--j" --json -- --port
check "summary" "--pa" --passes -- --json
check "export" "--" --all --step --pass --depth-file -- --json
check "download" "--" --port --timeout --all --count --watch --json -- --from
check "download --count" "" -- --all --json
check "subtitles" "--" --from --to -- --json
# Option values: folders for --documents (also as --documents=DIR), nothing for numbers.
check "--documents" "$work/do" "$work/docs"
check "--documents =" "$work/docs/s" "$work/docs/sub" -- "$work/docs/.vesk.data"
check "download --port" "" -- files --json
check "download --timeout =" "" -- files --json
# NAME from the data folder: the default documents folder, or the one given on the line, which
# may stand before or after the command; folders and other commands' names are not offered.
check "summary" "" 501-5.txt -- 777-3.txt
check "--documents $work/docs trim" "" 777-3.txt 778-7.txt "2025-09-01 08-00-00.ass" -- not-a-file 501-5.txt
check "--documents = $work/docs delete" "77" 777-3.txt 778-7.txt -- 501-5.txt
check "summary --documents $work/docs" "778" 778-7.txt -- 777-3.txt
check "files" "" -- 501-5.txt
# The XDG documents folder wins over ~/Documents, as it does for the program.
mkdir -p "$XDG_CONFIG_HOME" "$HOME/Dokumente/.vesk.data"
touch "$HOME/Dokumente/.vesk.data/900-3.txt"
echo 'XDG_DOCUMENTS_DIR="$HOME/Dokumente"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
check "delete" "" 900-3.txt -- 501-5.txt

if [ "$failures" -ne 0 ]; then
  echo "$failures completion check(s) failed" >&2
  exit 1
fi
echo "completion: all checks passed"
