# Completes a command line in an interactive zsh, as Tab does, and prints each match on a line.
# The shell runs in a pseudo-terminal (zpty); its compadd is wrapped to print what it is given,
# and a function run after the completion marks the end.
#
# usage: zsh -f zsh_complete.zsh FOLDER_OF_COMPLETIONS WORKING_FOLDER 'COMMAND LINE'
zmodload zsh/zpty || exit 1
zpty shell zsh -f -i
zpty -w shell "PROMPT='>' RPROMPT=; fpath=(${(q)1} \$fpath); cd ${(q)2}"
zpty -w shell 'autoload -U compinit; compinit -u -D'
# The marks start with the byte 1Eh, which the echo of these lines does not hold.
zpty -w shell 'compadd() { if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -A hits "$@"; (( $#hits )) || return 1
  printf "\x1eMATCH %s\n" "${hits[@]}"; builtin compadd -Q -U "" }'
zpty -w shell 'comppostfuncs=(end-of-matches); end-of-matches() { printf "\x1eEND\n" }'
zpty -n -w shell "$3"$'\t'
local line
while zpty -r shell line; do
  [[ $line == *$'\x1e'END* ]] && break
  [[ $line == *$'\x1e'MATCH\ ?* ]] && print -r -- ${${line##*$'\x1e'MATCH }//[$'\r\n']}
done
zpty -d shell
