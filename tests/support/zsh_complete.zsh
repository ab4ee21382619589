# Completes command lines in an interactive zsh, as Tab does, and prints the matches of each
# line on lines of their own, then an empty line. The shell runs in a pseudo-terminal (zpty);
# its compadd is wrapped to print what it is given, and a function run after each completion
# marks its end, after which the line is erased for the next.
#
# usage: zsh -f zsh_complete.zsh FOLDER_OF_COMPLETIONS WORKING_FOLDER 'COMMAND LINE'...
zmodload zsh/zpty || exit 1
zpty shell zsh -f -i
zpty -w shell "PROMPT='>' RPROMPT=; bindkey -e; fpath=(${(q)1} \$fpath); cd ${(q)2}"
zpty -w shell 'autoload -U compinit; compinit -u -D'
# The marks start with the byte 1Eh, which the echo of these lines does not hold.
zpty -w shell 'compadd() { if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -A hits "$@"; (( $#hits )) || return 1
  printf "\x1eMATCH %s\n" "${hits[@]}"; builtin compadd -Q -U "" }'
# Completion empties comppostfuncs once it has called them, so the mark sets itself again.
zpty -w shell 'end-of-matches() { printf "\x1eEND\n"; comppostfuncs=(end-of-matches) }; comppostfuncs=(end-of-matches)'
# Each step waits for the shell's answer to the one before, so that no key depends on how soon
# the shell reads it.
zpty -w shell 'printf "\x1eREADY\n"'
zpty -r shell line $'*\x1eREADY*' || exit 1
shift 2
local typed
for typed in "$@"; do
  zpty -n -w shell "$typed"$'\t'
  while zpty -r shell line; do
    [[ $line == *$'\x1e'END* ]] && break
    [[ $line == *$'\x1e'MATCH\ ?* ]] && print -r -- ${${line##*$'\x1e'MATCH }//[$'\r\n']}
  done
  print
  zpty -n -w shell $'\C-u'
done
zpty -d shell
