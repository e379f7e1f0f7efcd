# bash completion for duv2: archive names of the types its control file defines, then a target
# directory, a type to convert to or -T/-L, then -R or -X.

# The control file the program reads: the per-user one when it exists, else the one beside the
# program (the target of the link that PATH finds).
_duv2_control_file() {
    local config="" program
    if [[ ${XDG_CONFIG_HOME:-} == /* ]]; then
        config=$XDG_CONFIG_HOME
    elif [[ ${HOME:-} == /* ]]; then
        config=$HOME/.config
    fi
    if [[ -n $config && -f $config/duv2/DUV2.CTL ]]; then
        printf '%s\n' "$config/duv2/DUV2.CTL"
        return
    fi
    program=$(type -P -- "$1") || return 1
    program=$(readlink -f -- "$program") || return 1
    printf '%s\n' "${program%/*}/DUV2.CTL"
}

# The types of the control file $1, one a line; with $2 "add", only those that can be written.
# Read as the program reads it: a key, a blank and a value whose first two double quotes go.
_duv2_types() {
    local line key value type="" writable=""
    while IFS= read -r line || [[ -n $line ]]; do
        line=${line%$'\r'}
        line=${line#"${line%%[! ]*}"}
        line=${line%"${line##*[! ]}"}
        [[ $line == %* || $line != *" "* ]] && continue
        key=${line%% *}
        value=${line#* }
        value=${value#"${value%%[! ]*}"}
        value=${value/\"/}
        value=${value/\"/}
        case ${key^^} in
            ARC_E)
                [[ -n $type && ( $2 != add || -n $writable ) ]] && printf '%s\n' "$type"
                type=$value writable=""
                ;;
            ARC_A) writable=$value ;;
        esac
    done <"$1"
    [[ -n $type && ( $2 != add || -n $writable ) ]] && printf '%s\n' "$type"
}

_duv2() {
    local cur=${COMP_WORDS[COMP_CWORD]} control type name
    local -a types
    COMPREPLY=()
    control=$(_duv2_control_file "${COMP_WORDS[0]}") && [[ -r $control ]] || control=""
    case $COMP_CWORD in
        1)
            [[ -n $control ]] && mapfile -t types < <(_duv2_types "$control" all)
            compopt -o filenames 2>/dev/null
            while IFS= read -r name; do
                if [[ -d $name ]]; then
                    COMPREPLY+=("$name")
                    continue
                fi
                for type in "${types[@]}"; do
                    if [[ ${name^^} == *."${type^^}" ]]; then
                        COMPREPLY+=("$name")
                        break
                    fi
                done
            done < <(compgen -f -- "$cur")
            ;;
        2)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "-T -L" -- "$cur")
                return
            fi
            [[ -n $control ]] && mapfile -t types < <(_duv2_types "$control" add)
            # A type whose second letter is L or T would make the word a list or test switch.
            for type in "${types[@]}"; do
                [[ ${type:1:1} == [LlTt] ]] && continue
                [[ ${type,,} == "${cur,,}"* ]] && COMPREPLY+=("$type")
            done
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
            ;;
        3)
            mapfile -t COMPREPLY < <(compgen -W "-R -X" -- "$cur")
            ;;
    esac
}
complete -F _duv2 duv2
