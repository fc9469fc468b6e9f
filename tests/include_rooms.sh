#!/usr/bin/env bash
# Each room of src/ includes only itself and the rooms below it: platform at the bottom, then
# board, movegen, eval, then search with the tablebases and the book beside it (search may probe the
# tables; neither includes search), and uci on top. Names every include that breaks the order.
#
#   tests/include_rooms.sh ROOT
set -uo pipefail
cd "${1:-.}/src" || exit 2
declare -A rank=([platform]=0 [board]=1 [movegen]=2 [eval]=3 [search]=4 [tablebase]=4 [book]=4 [uci]=5)
faults=0
while IFS=: read -r file line text; do
  room=${file%%/*}
  other=$(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' <<<"$text")
  [ -n "$other" ] && [ "$other" != "$room" ] || continue
  if [ -z "${rank[$room]:-}" ] || [ -z "${rank[$other]:-}" ]; then
    echo "$file:$line: room $room or $other has no place in the order"; faults=$((faults + 1))
  elif ((rank[$other] > rank[$room])) || { ((rank[$other] == rank[$room])) && ! [ "$room" = search ] ; }; then
    echo "$file:$line: $room includes $other, which is not below it: $text"; faults=$((faults + 1))
  fi
done < <(grep -rn '^#include "' --include='*.h' --include='*.cpp' .  | sed 's|^\./||')
[ "$faults" = 0 ] && echo "every room includes only the rooms below it"
[ "$faults" = 0 ]
