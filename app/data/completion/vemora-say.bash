# bash completion for vemora-say. The voice names come from the program
# itself (--list-voices), so they never fall behind it.
_vemora_say() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  case $prev in
    -v|--voice)
      local voices
      voices=$("${COMP_WORDS[0]}" --list-voices 2>/dev/null | cut -f2)
      COMPREPLY=($(compgen -W "$voices" -- "$cur"))
      return ;;
    -e|--encoding)
      COMPREPLY=($(compgen -W "GB2312 GBK BIG5 UNICODE GB18030 UTF8" -- "$cur"))
      return ;;
    -o|--output|-f|--file|--dictionary|--subtitles)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --output-dir)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --format)
      COMPREPLY=($(compgen -W "wav flac ogg mp3" -- "$cur"))
      return ;;
    --subtitle-format)
      COMPREPLY=($(compgen -W "srt lrc" -- "$cur"))
      return ;;
    -s|--speed|-p|--pitch|-a|--volume|-j|--jobs|--input-encoding)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "-v --voice -s --speed -p --pitch -a --volume -e --encoding -o --output -f --file
      --subtitles --output-dir --format --subtitle-format --force -j --jobs --input-encoding --verbose --split --pinyin --dictionary --list-voices -h --help --" -- "$cur"))
  fi
}
complete -F _vemora_say vemora-say
