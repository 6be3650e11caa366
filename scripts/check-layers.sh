#!/usr/bin/env bash
# Lists includes that run upward between the client's parts (src/app/<part>/). Each part may
# include only the parts below it in this order, lowest first:
#
#   base  i18n  platform  settings  account  engine  connection  screens  desktop  startup
#
# main.cpp and automation/ sit on top and may include anything. Prints "file:line: include" per
# upward include and fails when there is any.
#
#   scripts/check-layers.sh [root]      # root: the tree to check (default: this checkout)
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$ROOT"

LAYERS=(base i18n platform settings account engine connection screens desktop startup)
declare -A rank
for i in "${!LAYERS[@]}"; do rank[${LAYERS[$i]}]=$i; done

hits=""
while IFS= read -r -d '' file; do
  part=${file#src/app/}
  part=${part%%/*}
  [ -n "${rank[$part]+set}" ] || continue
  while IFS=: read -r line target; do
    [ -n "${rank[$target]+set}" ] || { hits+="$file:$line: includes an unknown part '$target'"$'\n'; continue; }
    if (( rank[$target] > rank[$part] )); then
      hits+="$file:$line: $part includes $target"$'\n'
    fi
  done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"app/[a-z0-9_]+/' "$file" \
             | sed -E 's|^([0-9]+):.*"app/([a-z0-9_]+)/$|\1:\2|')
done < <(find src/app -mindepth 2 -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.mm' \) -print0 | sort -z)

if [ -n "$hits" ]; then
  echo "Includes that run upward (order, lowest first: ${LAYERS[*]}):" >&2
  printf '%s' "$hits" >&2
  exit 1
fi
echo "layer check: every include runs downward (${LAYERS[*]})"
