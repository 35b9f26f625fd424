# bash completion for vesk-cli                                   -*- shell-script -*-
#
# Commands and their options are read from `vesk-cli --help` and `vesk-cli COMMAND --help`
# (once per shell), so commands added later complete without a change here; the lists below
# are used when the program cannot be asked. NAME arguments complete from the data folder,
# which lies in the documents folder (--documents DIR, else the XDG documents folder).

_vesk_cli_fallback_commands="burn delete download files subtitles summary trim"
_vesk_cli_global_options="--documents --tz --help --version"
declare -gA _vesk_cli_options_cache=()
declare -gA _vesk_cli_takes_name_cache=()
_vesk_cli_commands_cache=""

_vesk_cli_commands() {
    if [[ -z $_vesk_cli_commands_cache ]]; then
        # The command list: the first word of each indented line after "commands:".
        _vesk_cli_commands_cache=$("$1" --help 2>/dev/null |
            awk '/^[Cc]ommands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }' | sort -u | tr '\n' ' ')
        [[ -n $_vesk_cli_commands_cache ]] || _vesk_cli_commands_cache=$_vesk_cli_fallback_commands
    fi
    printf '%s' "$_vesk_cli_commands_cache"
}

# Reads one command's help once: its options, and whether its usage line names a file (NAME).
_vesk_cli_learn() {
    local program=$1 command=$2 help
    [[ -n ${_vesk_cli_options_cache[$command]+set} ]] && return
    help=$("$program" "$command" --help 2>/dev/null)
    if [[ -n $help ]]; then
        _vesk_cli_options_cache[$command]=$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u | tr '\n' ' ')
        if head -n 1 <<<"$help" | grep -qw NAME; then
            _vesk_cli_takes_name_cache[$command]=1
        else
            _vesk_cli_takes_name_cache[$command]=0
        fi
        return
    fi
    case $command in
        files) _vesk_cli_options_cache[$command]="--json" ;;
        summary) _vesk_cli_options_cache[$command]="--json --passes --stats --min-rate --min-duration" ;;
        download) _vesk_cli_options_cache[$command]="--port --timeout --all --count --watch --json" ;;
        subtitles) _vesk_cli_options_cache[$command]="--from --to --video --video-start --output --force --offset --clock --size --fields --labels --font-size --position --hide-absent --pass --depth-file --min-rate --min-duration" ;;
        burn) _vesk_cli_options_cache[$command]="--video --video-start --output --force --offset --clock --size --fields --labels --font-size --position --hide-absent" ;;
        export) _vesk_cli_options_cache[$command]="--segment --from --to --format --utc --clock --output --all --step --pass --depth-file --min-rate --min-duration" ;;
        *) _vesk_cli_options_cache[$command]="" ;;
    esac
    case $command in
        summary | trim | delete | export) _vesk_cli_takes_name_cache[$command]=1 ;;
        *) _vesk_cli_takes_name_cache[$command]=0 ;;
    esac
}

# The documents folder as the program finds it: Qt reads XDG_DOCUMENTS_DIR from user-dirs.dirs.
_vesk_cli_documents() {
    local dirs=${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs line value
    if [[ -r $dirs ]]; then
        line=$(grep -E '^XDG_DOCUMENTS_DIR=' "$dirs" | tail -n 1)
        if [[ -n $line ]]; then
            value=${line#XDG_DOCUMENTS_DIR=}
            value=${value#\"}
            value=${value%\"}
            value=${value//\$HOME/$HOME}
            [[ -n $value ]] && { printf '%s' "$value"; return; }
        fi
    fi
    printf '%s' "$HOME/Documents"
}

_vesk_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev="" option=""
    local program=${COMP_WORDS[0]}
    local i word command="" documents=""
    COMPREPLY=()
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

    # --opt=value arrives as three words ("--opt" "=" "value") since '=' breaks words.
    if [[ $cur == "=" ]]; then
        option=$prev
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $prev == --* ]]; then
        option=$prev
    fi

    # Find the command and any --documents folder given so far.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --documents)
                if [[ ${COMP_WORDS[i + 1]} == "=" ]]; then
                    documents=${COMP_WORDS[i + 2]}
                    ((i += 2))
                else
                    documents=${COMP_WORDS[i + 1]}
                    ((i++))
                fi
                ;;
            --port | --timeout | --count | --from | --to | --tz | --clock)
                [[ ${COMP_WORDS[i + 1]} == "=" ]] && ((i++))
                ((i++))
                ;;
            -*) ;;
            =) ;;
            *) [[ -z $command ]] && command=$word ;;
        esac
    done

    case $option in
        --documents)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --tz)
            # The zones of the system's zone data (its list of current zones), and UTC.
            local zones
            zones=$(awk '!/^#/ { print $3 }' /usr/share/zoneinfo/zone1970.tab 2>/dev/null)
            mapfile -t COMPREPLY < <(compgen -W "UTC $zones" -- "$cur")
            return
            ;;
        --clock)
            mapfile -t COMPREPLY < <(compgen -W "instrument computer" -- "$cur")
            return
            ;;
        --format)
            mapfile -t COMPREPLY < <(compgen -W "csv jsonl netcdf" -- "$cur")
            return
            ;;
        --step)
            mapfile -t COMPREPLY < <(compgen -W "1s native" -- "$cur")
            return
            ;;
        --port | --timeout | --count | --from | --to)
            # A number or a date: nothing to offer.
            return
            ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$_vesk_cli_global_options" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$(_vesk_cli_commands "$program")" -- "$cur")
        fi
        return
    fi

    _vesk_cli_learn "$program" "$command"
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_vesk_cli_options_cache[$command]} --documents --tz --help" -- "$cur")
        return
    fi
    if [[ ${_vesk_cli_takes_name_cache[$command]} == 1 ]]; then
        local folder=${documents:-$(_vesk_cli_documents)}/.vesk.data name
        folder=${folder/#\~/$HOME}
        [[ -d $folder ]] || return
        for name in "$folder"/*; do
            name=${name##*/}
            [[ -f $folder/$name && $name == "$cur"* ]] && COMPREPLY+=("$name")
        done
        # The names are bare names in the data folder, not paths from here: quote, add no slash.
        ((${#COMPREPLY[@]})) && compopt -o filenames 2>/dev/null
    fi
}

complete -F _vesk_cli vesk-cli
