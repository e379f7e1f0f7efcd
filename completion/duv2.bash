# bash completion for duv2: archive names of the types its control file defines (or whose bytes
# are in one) and --help, --version and -q, then a target directory, a type to convert to (in the
# case typed) or -T/-L, then -R or -X.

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

# The word being completed without the quoting typed into it: a leading quote (closed or not), or
# a backslash before each character.
_duv2_dequote() {
    local word=$1 plain="" i
    case $word in
        \'*) word=${word#\'}; printf '%s' "${word%\'}"; return ;;
        \"*) word=${word#\"}; printf '%s' "${word%\"}"; return ;;
    esac
    for ((i = 0; i < ${#word}; i++)); do
        if [[ ${word:i:1} == \\ && $((i + 1)) -lt ${#word} ]]; then
            ((i++))
        fi
        plain+=${word:i:1}
    done
    printf '%s' "$plain"
}

# Sets the array named $1 to the names that begin with $2, each one element whatever it holds
# (a blank, a newline): a glob, never a list of lines. Hidden names only for a prefix that
# begins its last component with a dot, as the shell's own completion does.
_duv2_names() {
    local -n _duv2_found=$1
    local prefix=$2 dir="" name restore
    [[ $prefix == */* ]] && dir=${prefix%/*}/
    _duv2_found=()
    restore=$(shopt -p nullglob dotglob)
    shopt -s nullglob
    shopt -u dotglob
    [[ ${prefix#"$dir"} == .* ]] && shopt -s dotglob
    for name in "$dir"*; do
        [[ $name == "$prefix"* ]] && _duv2_found+=("$name")
    done
    eval "$restore"
}

# The types that the first bytes of the regular file $1 are in, one a line, as the program
# knows them by their magic numbers: compressed files give both the tar and the single file.
_duv2_content_types() {
    [[ -f $1 && -r $1 ]] || return
    local bytes
    bytes=$(LC_ALL=C od -An -v -tx1 -N 264 -- "$1" 2>/dev/null) || return
    bytes=${bytes//[$' \n']/}
    case $bytes in
        504b0304* | 504b0506* | 504b0708*) printf '%s\n' ZIP JAR ;;
        377abcaf271c*) echo 7Z ;;
        1f8b*) printf '%s\n' TAR.GZ TGZ GZ ;;
        425a68*) printf '%s\n' TAR.BZ2 TBZ2 TBZ BZ2 ;;
        fd377a585a00*) printf '%s\n' TAR.XZ TXZ XZ ;;
        28b52ffd*) printf '%s\n' TAR.ZST TZST ZST ;;
        04224d18*) printf '%s\n' TAR.LZ4 LZ4 ;;
        4c5a4950*) echo TAR.LZ ;;
        1f9d*) printf '%s\n' TAR.Z TAZ ;;
        526172211a07*) echo RAR ;;
        60ea*) echo ARJ ;;
        ????2d6c68??2d* | ????2d6c7a??2d*) printf '%s\n' LZH LHA ;;
        4d534346*) echo CAB ;;
        edabeedb*) echo RPM ;;
        213c617263683e0a64656269616e2d62696e617279*) echo DEB ;;
        78617221*) echo XAR ;;
        4d5357494d000000*) echo WIM ;;
        ????????????????????????????????????????dca7c4fd*) echo ZOO ;;
        070707* | 303730373031* | 303730373032* | 303730373037*) echo CPIO ;;
    esac
    [[ ${bytes:514:10} == 7573746172 ]] && echo TAR
}

# A type as the user is typing it: what was typed kept, the rest in the case of its last letter
# (z gives zip, Tar.L gives Tar.LZ4); without a letter typed, as the control file writes it.
_duv2_typed_case() {
    local type=$1 typed=$2 rest letters
    rest=${type:${#typed}}
    letters=${typed//[^[:alpha:]]/}
    if [[ -n $letters && ${letters: -1} == [[:lower:]] ]]; then
        rest=${rest,,}
    elif [[ -n $letters ]]; then
        rest=${rest^^}
    fi
    printf '%s\n' "$typed$rest"
}

_duv2() {
    local cur=${COMP_WORDS[COMP_CWORD]} control type name prefix limit=500 found
    local -a types names
    local -A defined=()
    COMPREPLY=()
    control=$(_duv2_control_file "${COMP_WORDS[0]}") && [[ -r $control ]] || control=""
    # -q and -n before the archive name leave the words after them where they would be without.
    local first=1
    while ((first < COMP_CWORD)) && [[ ${COMP_WORDS[first]} == -[qn] ]]; do
        ((first++))
    done
    prefix=$(_duv2_dequote "$cur")
    case $((COMP_CWORD - first + 1)) in
        1)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--help --version -q -n" -- "$cur")
                return
            fi
            [[ -n $control ]] && mapfile -t types < <(_duv2_types "$control" all)
            for type in "${types[@]}"; do
                defined[${type^^}]=1
            done
            compopt -o filenames 2>/dev/null
            _duv2_names names "$prefix"
            for name in "${names[@]}"; do
                if [[ -d $name ]]; then
                    COMPREPLY+=("$name")
                    continue
                fi
                found=""
                for type in "${types[@]}"; do
                    if [[ ${name^^} == *."${type^^}" ]]; then
                        found=1
                        break
                    fi
                done
                # A name that no defined type ends is offered when its bytes are in one, as
                # the program takes it (a .whl is a ZIP); only so many files are looked into.
                if [[ -z $found ]] && ((limit > 0)) && [[ -f $name ]]; then
                    ((limit--))
                    while IFS= read -r type; do
                        [[ -n ${defined[$type]:-} ]] && found=1
                    done < <(_duv2_content_types "$name")
                fi
                [[ -n $found ]] && COMPREPLY+=("$name")
            done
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
                [[ ${type,,} == "${cur,,}"* ]] && COMPREPLY+=("$(_duv2_typed_case "$type" "$cur")")
            done
            compopt -o filenames 2>/dev/null
            _duv2_names names "$prefix"
            for name in "${names[@]}"; do
                [[ -d $name ]] && COMPREPLY+=("$name")
            done
            ;;
        3)
            mapfile -t COMPREPLY < <(compgen -W "-R -X" -- "$cur")
            ;;
    esac
}
complete -F _duv2 duv2
