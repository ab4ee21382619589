# bash completion for fdpt                                   -*- shell-script -*-
# The options (each once, as the program takes them), the values of --machine, --layout and
# --width, a file name after each option that names a file, and files and folders as the
# operands of --list. Installed as bash-completion/completions/fdpt, where bash-completion
# loads it the first time fdpt is completed.

# Every option fdpt knows; a test compares this list with `fdpt --help`.
_fdpt_options='--machine --memory --rom --rom-odd --base --table --list --json --summary --layout
  --fit --fit-image --width --stream --help -h --version -V'

# A file name, or a folder to go into, for the word being completed ($cur of the caller):
# through bash-completion's _filedir where it is loaded, which understands quotes and ~, else
# through compgen alone.
_fdpt_files() {
  compopt -o filenames 2>/dev/null
  if declare -F _filedir >/dev/null; then
    _filedir
  else
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

_fdpt() {
  local cur=${COMP_WORDS[COMP_CWORD]} option= value=
  ((COMP_CWORD > 0)) && option=${COMP_WORDS[COMP_CWORD - 1]}
  # "--name=value": bash splits it at "=" (in COMP_WORDBREAKS) into "--name", "=" and the value.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $option == = ]] && ((COMP_CWORD > 1)); then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()
  case $option in
  --machine | --layout) value='at xt' ;;
  --width) value='40 80' ;;
  --memory | --rom | --rom-odd | --fit-image)
    _fdpt_files
    return
    ;;
  --base | --table | --fit) return ;; # a segment, SEG:OFF or CxHxS[+P]: nothing to offer
  esac
  if [[ -n $value ]]; then
    COMPREPLY=($(compgen -W "$value" -- "$cur"))
    return
  fi

  local word given=' ' list= ended=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    [[ -n $ended ]] && continue
    case $word in
    --) ended=1 ;;
    --list | --json | --summary) list=1 ;;
    esac
    given+="${word%%=*} "
  done
  local candidates= name
  for name in $_fdpt_options; do
    [[ $given == *" $name "* ]] || candidates+="$name "
  done
  if [[ -z $ended && ($cur == -* || (-z $cur && -z $list)) ]]; then
    COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
  elif [[ -n $list ]]; then
    _fdpt_files
  fi
}
complete -F _fdpt fdpt
