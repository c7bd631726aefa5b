#!/usr/bin/env bash
# The folder-level #include graph of the product code, checked against the
# layers drawn in README.md.
#
#   tools/include_graph.sh [ROOT]
#
# Derives, from every quoted #include in src/, fileapi/ and tools/vrxflash/,
# which folder includes which (src/flash -> src/image ...; an #include names a
# path below src/, include/ or fileapi/ (the build's include directories),
# below the checkout, or beside the including file). Prints
# the edges, then fails (exit 1) on
#   - any two folders of src/ that include each other, directly or round a
#     longer loop;
#   - any #include of product code that reaches sim/ or tests/;
#   - any edge between folders of src/ that the README's drawing does not
#     allow: the drawing (between the "include-graph" markers) puts each
#     folder on a row, and a folder may include only folders on rows below
#     its own; a folder of src/ missing from the drawing fails as well.
# Exit status 2: the README's drawing could not be read.
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Folder of an included path, as a name like src/flash, sim, tests, include.
folder_of() {
  local includer=$1 path=$2
  if [ -e "src/$path" ]; then
    echo "src/${path%%/*}"
  elif [ -e "include/$path" ]; then
    echo include
  elif [ -e "fileapi/$path" ]; then
    echo fileapi
  elif [ -e "$path" ]; then
    case $path in
      src/*) local rest=${path#src/}; echo "src/${rest%%/*}" ;;
      */*) echo "${path%%/*}" ;;
      *) echo . ;;
    esac
  elif [ -e "$(dirname "$includer")/$path" ]; then
    dirname "$includer"
  else
    echo "?$path"
  fi
}

# The folder a product file belongs to: src/<folder>, fileapi, tools/vrxflash.
home_of() {
  case $1 in
    src/*) local rest=${1#src/}; echo "src/${rest%%/*}" ;;
    fileapi/*) echo fileapi ;;
    tools/vrxflash/*) echo tools/vrxflash ;;
  esac
}

edges=$(
  find src fileapi tools/vrxflash -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) |
    sort | while read -r file; do
      from=$(home_of "$file")
      sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
        while read -r path; do
          to=$(folder_of "$file" "$path")
          if [ "$to" != "$from" ]; then echo "$from $to $file"; fi
        done
    done
)

echo "folder-level #include graph (from -> to: files):"
echo "$edges" | awk 'NF { n[$1" -> "$2]++ } END { for (e in n) print "  " e ": " n[e] }' | sort

failed=0

while read -r from to file; do
  case $to in
    sim | sim/* | tests | tests/*)
      echo "product code reaches $to: $file" >&2
      failed=1 ;;
    \?*)
      echo "unresolved #include \"${to#\?}\" in $file" >&2
      failed=1 ;;
  esac
done <<< "$edges"

src_edges=$(echo "$edges" | awk '$1 ~ /^src\// && $2 ~ /^src\// { print $1, $2 }' | sort -u)

while read -r from to; do
  [ -z "$from" ] && continue
  if echo "$src_edges" | grep -qx "$to $from"; then
    [[ $from < $to ]] && { echo "two-way dependency: $from <-> $to" >&2; failed=1; }
  fi
done <<< "$src_edges"

if ! echo "$src_edges" | tsort > /dev/null 2> /tmp/include_graph.$$; then
  echo "a loop of includes among the folders of src/:" >&2
  cat /tmp/include_graph.$$ >&2
  failed=1
fi
rm -f /tmp/include_graph.$$

# The README's drawing: rows of folder names (words ending in "/"), top row
# first, between the markers.
drawing=$(sed -n '/<!-- include-graph -->/,/<!-- \/include-graph -->/p' README.md)
if [ -z "$drawing" ]; then
  echo "README.md has no include-graph drawing" >&2
  exit 2
fi
declare -A row_of
row=0
while IFS= read -r line; do
  names=$(grep -oE '\b[a-z_]+/' <<< "$line" || true)
  [ -z "$names" ] && continue
  row=$((row + 1))
  for name in $names; do
    if [ -n "${row_of[src/${name%/}]:-}" ]; then
      echo "README.md draws ${name} on two rows" >&2
      exit 2
    fi
    row_of[src/${name%/}]=$row
  done
done <<< "$drawing"

for dir in src/*/; do
  dir=${dir%/}
  if [ -z "${row_of[$dir]:-}" ]; then
    echo "$dir is not in the README's drawing" >&2
    failed=1
  fi
done
while read -r from to; do
  [ -z "$from" ] && continue
  [ -z "${row_of[$from]:-}" ] || [ -z "${row_of[$to]:-}" ] && continue
  if [ "${row_of[$to]}" -le "${row_of[$from]}" ]; then
    echo "not a downward arrow in the README's drawing: $from -> $to" >&2
    failed=1
  fi
done <<< "$src_edges"

exit $failed
