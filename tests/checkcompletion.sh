#!/usr/bin/env bash
# Drives lmsync's bash completion as bash does (COMP_LINE, COMP_POINT, and COMP_WORDS broken at
# blanks and at "=" and ":" of COMP_WORDBREAKS) in a folder of three folders and two files, and
# compares the answers with a table.
#   tests/checkcompletion.sh COMPLETION            the table
#   tests/checkcompletion.sh COMPLETION LMSYNC     the options offered are those that lmsync --help
#                                                  names, and a command's own --help names none that
#                                                  is not offered after it
set -euo pipefail
completion=$(realpath "$1")
program=${2:+$(realpath "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir site "site two" x:y
: >page.htm
: >pw.txt

# shellcheck source=/dev/null
source "$completion"
function=$(complete -p lmsync | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || { echo "checkcompletion: sourcing $completion registers no completion for lmsync" >&2; exit 1; }

# The answers for LINE with the cursor at its end, sorted, joined by ",".
answers() {
  local line=$1 word= c i
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ $c == [[:space:]] ]]; then
      [ -z "$word" ] || COMP_WORDS+=("$word")
      word=
    elif [[ $c == [=:] ]]; then
      [[ -z $word || $word == *[=:] ]] || { COMP_WORDS+=("$word"); word=; }
      word+=$c
    else
      [[ $word != *[=:] ]] || { COMP_WORDS+=("$word"); word=; }
      word+=$c
    fi
  done
  COMP_WORDS+=("$word")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$function" lmsync "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd, -
}

failed=0
check() {
  local line=$1 expected=$2 got
  got=$(answers "$line")
  if [ "$got" != "$expected" ]; then
    echo "checkcompletion: '$line' gave '$got', not '$expected'" >&2
    failed=1
  fi
}

if [ -z "$program" ]; then
  folders='site,site two,x:y'
  long='--help,--json,--password-file,--quiet,--server,--trust-new,--user,--verbose,--version'
  # LINE                                                   ANSWERS
  cases=(
    'lmsync '                                              'info,ls,pull,push'
    'lmsync p'                                             'pull,push'
    'lmsync -'                                             "${long},-h,-q,-v"
    'lmsync --'                                            "$long"
    'lmsync --js'                                          '--json'
    'lmsync push '                                         "$folders"
    'lmsync push si'                                       'site,site two'
    'lmsync push site '                                    ''
    'lmsync push x:'                                       'y'
    'lmsync push --'                                       '--delete,--dry-run,--exclude,--help,--jobs,--json,--password-file,--quiet,--server,--trust-new,--user,--verbose,--version'
    'lmsync pull -'                                        '--dry-run,--exclude,--help,--jobs,--json,--password-file,--quiet,--server,--trust-new,--user,--verbose,--version,-h,-j,-n,-q,-v'
    'lmsync push -j 4 '                                    "$folders"
    "lmsync push --exclude '*.tmp' --delete s"             'site,site two'
    'lmsync push --jobs '                                  ''
    'lmsync pull '                                         ''
    'lmsync pull \DOCS '                                   "$folders"
    'lmsync pull \DOCS site '                              ''
    'lmsync pull --d'                                      '--dry-run'
    'lmsync ls '                                           ''
    'lmsync info '                                         ''
    'lmsync sync '                                         ''
    'lmsync --user '                                       ''
    'lmsync --user BOB p'                                  'pull,push'
    'lmsync --server bbs.example.org:5170 push s'          'site,site two'
    'lmsync --server=bbs.example.org:5170 --json push s'   'site,site two'
    'lmsync --password-file '                              "page.htm,pw.txt,${folders}"
    'lmsync --password-file p'                             'page.htm,pw.txt'
    'lmsync --password-file=pw'                            'pw.txt'
    'lmsync --password-file=x:'                            'y'
    'lmsync --password-file pw.txt i'                      'info'
  )
  for ((n = 0; n < ${#cases[@]}; n += 2)); do
    check "${cases[n]}" "${cases[n + 1]}"
  done
  exit $failed
fi

# The options a help text names, sorted and joined by ",".
named() {
  grep -oE '(^|[ ,[])--?[a-z][a-z-]*' | sed 's/^[ ,[]//' | LC_ALL=C sort -u | paste -sd, -
}
# Everything offered after "lmsync -" and after each command's "-".
offered() {
  for command in '' push pull ls info; do
    answers "lmsync ${command:+$command }-" | tr , '\n'
  done | grep . | LC_ALL=C sort -u | paste -sd, -
}
own=$("$program" --help)
expected=$(named <<<"$own")
got=$(offered)
if [ "$got" != "$expected" ]; then
  echo "checkcompletion: the completion offers '$got'; lmsync --help names '$expected'" >&2
  failed=1
fi
# A command with a help text of its own: what it names is offered after the command.
for command in push pull ls info; do
  help=$("$program" "$command" --help) || { echo "checkcompletion: lmsync $command --help failed" >&2; failed=1; continue; }
  [ "$help" != "$own" ] || continue
  for option in $(named <<<"$help" | tr , ' '); do
    [[ ,$(answers "lmsync $command -"), == *,$option,* ]] \
      || { echo "checkcompletion: lmsync $command --help names $option; the completion does not offer it" >&2; failed=1; }
  done
done
exit $failed
