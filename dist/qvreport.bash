# bash completion for qvreport: its options, and the values of the options
# that take one of a fixed set (sections, formats, platforms, profiles, modes).
# The option words and the lists come from the installed program and its
# root, so they never fall out of step with them.

_qvreport_root()
{
    if [ -n "${QUOVIS:-}" ]; then
        printf '%s\n' "$QUOVIS"
        return
    fi
    local prog
    prog=$(command -v qvreport) || return
    prog=$(readlink -f -- "$prog") || return
    printf '%s\n' "$(dirname -- "$(dirname -- "$prog")")/lib/quovis"
}

# The usage text with each option's entry on one line.
_qvreport_help()
{
    if [ -z "${_qvreport_help_text:-}" ]; then
        _qvreport_help_text=$(qvreport --help 2>/dev/null | awk '
            /^  -/ { if (line != "") print line; line = $0; next }
            /^                         / { sub(/^ +/, " "); line = line $0; next }
            { if (line != "") print line; line = "" }
            END { if (line != "") print line }')
    fi
    printf '%s\n' "$_qvreport_help_text"
}

# The names the usage text lists for an option: the words between START and
# END of its entry, without notes in brackets.
_qvreport_listed()
{
    _qvreport_help | grep -e "^  $1" | sed -e "s/.*$2//" -e "s/$3.*//" -e 's/([^)]*)//g' -e 's/ or /,/g' \
        | tr ',' '\n' | sed -e 's/ //g' | grep -v '^$'
}

# Files of the root's environment directory: modes, profiles, platforms.
_qvreport_env()
{
    local dir f name
    dir=$(_qvreport_root)/lin_i386/env
    for f in "$dir"/*; do
        name=${f##*/}
        case $1 in
            modes) [[ $name == X* ]] && printf '%s\n' "$name" ;;
            # A list, or a version of one (glibc2.17, macos10.13) by its profile.
            platforms) if [[ $name == *.plat ]]; then printf '%s\n' "${name%.plat}"
                elif [[ $name =~ ^([a-z]+)[0-9]+\.[0-9]+$ && -f $dir/${BASH_REMATCH[1]}.plat ]]; then
                    printf '%s\n' "$name"; fi ;;
            profiles) [[ $name != X* && $name != *.plat && $name != *.std && $name != *.db ]] && printf '%s\n' "$name" ;;
        esac
    done
}

_qvreport()
{
    local cur prev words cword
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local IFS=$'\n'

    # A comma list: complete its last item.
    _qvreport_items()
    {
        local value=$1 head=
        [[ $value == *,* ]] && head=${value%,*},
        COMPREPLY=($(compgen -P "$2$head" -W "$3" -- "${value##*,}"))
    }

    case $cur in
        --report=*) _qvreport_items "${cur#*=}" --report= "$(_qvreport_listed --report= 'in order: ' ', or')"$'\n'all; return ;;
        --format=*) COMPREPLY=($(compgen -P --format= -W "$(_qvreport_listed --format= 'FORMAT *' ';')" -- "${cur#*=}")); return ;;
        --platforms=*) _qvreport_items "${cur#*=}" --platforms= "$(_qvreport_env platforms)"$'\n'none; return ;;
        --data-models=*) _qvreport_items "${cur#*=}" --data-models= $'ilp32\nlp64\nllp64\nuchar\nnone'; return ;;
        --type=*) _qvreport_items "${cur#*=}" --type= $'Warning\nError\nFatal'; return ;;
        --link=*) COMPREPLY=($(compgen -P --link= -W all -- "${cur#*=}")); return ;;
        --*=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -f -- "${cur#*=}")); compopt -o filenames 2>/dev/null; return ;;
        --*) COMPREPLY=($(compgen -W "$(_qvreport_help | sed -n 's/^  \(--[a-z-]*=\{0,1\}\).*/\1/p')" -- "$cur"))
             [[ ${COMPREPLY[0]:-} == *= ]] && compopt -o nospace 2>/dev/null
             return ;;
        -X*) COMPREPLY=($(compgen -P -X -W "$(_qvreport_env modes | sed 's/^X//')" -- "${cur#-X}")); return ;;
        -Y?*) COMPREPLY=($(compgen -P -Y -W "$(_qvreport_env profiles)" -- "${cur#-Y}")); return ;;
    esac
    if [[ $prev == -Y ]]; then
        COMPREPLY=($(compgen -W "$(_qvreport_env profiles)" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}
complete -F _qvreport qvreport
