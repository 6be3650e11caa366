#!/usr/bin/env bash
# Lists calls that exist only on Linux (pipe2, accept4, prctl, epoll, inotify, /proc paths) in code
# that must also build and run on macOS: the C++ sources under src/ and tools/, except files in a
# folder named linux/. Comments are not looked at. Prints "file:line: text" per hit and fails when
# there is any. Tests and benchmarks are left out: they run on Linux and read /proc on purpose.
#
#   scripts/check-portability.sh [root]      # root: the tree to check (default: this checkout)
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$ROOT"

PATTERN='\b(pipe2|accept4|prctl)[[:space:]]*\(|\b(epoll|inotify)_[a-z_0-9]+|<sys/(epoll|inotify|prctl)\.h>|"/proc/'

dirs=()
for dir in src tools; do
  [ -d "$dir" ] && dirs+=("$dir")
done
hits=""
while IFS= read -r -d '' file; do
  # A line comment says nothing about the code; line numbers stay as they are.
  found=$(sed 's://.*$::' "$file" | grep -nE "$PATTERN" || true)
  [ -n "$found" ] && hits+=$(sed "s|^|$file:|" <<<"$found")$'\n'
done < <(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.mm' \) \
           -not -path '*/linux/*' -print0 | sort -z)

if [ -n "$hits" ]; then
  echo "Linux-only calls outside linux/ folders (move them behind a platform interface):" >&2
  printf '%s' "$hits" >&2
  exit 1
fi
echo "portability check: no Linux-only calls outside linux/ folders"
