# Bash completion for vortamel: its options, read from its own --help so
# that they are the program's, the fixed values some of them take, and file
# names. Installed as share/bash-completion/completions/vortamel.
_vortamel()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --option=VALUE: bash splits the words at the '='.
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    # The help's option lines, "  -o, --output DIR   ..." or "      --counts   ...",
    # as "-o --output DIR" and "--counts".
    local help
    help=$("${COMP_WORDS[0]}" --help 2> /dev/null |
        sed -n -e 's/^ *\(-[a-z]\), \(--[a-z-]*\)\( [A-Z]*\)\{0,1\} .*/\1 \2\3/p' \
            -e 's/^ *\(--[a-z-]*\)\( [A-Z]*\)\{0,1\} .*/\1\2/p')
    local values=
    case $prev in
        --time-unit) values="s ms us ns ps fs min h" ;;
        --start) values="peak peak+" ;;
        --background) values="tail: range:" ;;
        --rebin) values="auto" ;;
    esac
    if [[ -n $values ]]; then
        COMPREPLY=($(compgen -W "$values" -- "$cur"))
        # peak+, tail: and range: go on with a number.
        [[ ${COMPREPLY[*]} == *[+:] ]] && compopt -o nospace 2> /dev/null
        return
    fi
    # The value PREV takes, as the help names it: FILE, DIR, or one to type.
    local takes
    takes=$(printf '%s\n' "$help" | awk -v o="$prev" '$NF ~ /^[A-Z]+$/ { for (i = 1; i < NF; i++) if ($i == o) print $NF }')
    case $takes in
        FILE) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        DIR) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        ?*) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(printf '%s\n' "$help" | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^--/) print $i }')" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _vortamel -o filenames vortamel
