# bash completion for tessaro-batch.
# The options and their values are read from the program's own --help, so that the completion
# follows the program: "--name A|B|C" offers A, B and C, "--name 0..4" the numbers, "--name DIR"
# folders, any other upper-case word (FILE, F) files; an option followed by prose takes no value.
# Other words are completed as PDF files and folders.

_tessaro_batch_help()
{
    if [[ -z ${_tessaro_batch_help_text-} ]]; then
        _tessaro_batch_help_text=$("${1:-tessaro-batch}" --help 2>/dev/null)
    fi
    printf '%s\n' "$_tessaro_batch_help_text"
}

_tessaro_batch()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]}
    local help
    help=$(_tessaro_batch_help "$program")
    COMPREPLY=()

    # The value of an option: the word that follows it in the help.
    if [[ $prev == --?* && $prev != *[!a-z-]* && $cur != -* ]]; then
        local value
        # Its heading line ("  --name VALUE" or "  -x, --name VALUE"), not a mention in the prose.
        value=$(sed -n "s/^[[:space:]]\{1,\}\(-[a-z], \)\{0,1\}${prev}[[:space:]]\{1,\}\([^[:space:]]\{1,\}\).*/\2/p" <<<"$help" | head -n 1)
        if [[ $value =~ ^([A-Z]+|[^[:space:]]*\|[^[:space:]]*|[0-9]+\.\.[0-9]+)$ ]]; then
            local IFS=$'\n'
            if [[ $value == *'|'* ]]; then
                COMPREPLY=($(compgen -W "${value//|/$'\n'}" -- "$cur"))
            elif [[ $value =~ ^([0-9]+)\.\.([0-9]+)$ ]]; then
                COMPREPLY=($(compgen -W "$(seq "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")" -- "$cur"))
            elif [[ $value == DIR ]]; then
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -d -- "$cur"))
            else
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            return 0
        fi
    fi

    if [[ $cur == -* ]]; then
        local options
        options=$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi

    # Inputs: PDF files (any case of the extension) and folders.
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[pP][dD][fF]' -- "$cur"))
    return 0
}
complete -F _tessaro_batch tessaro-batch
