#!/usr/bin/env bash
# Makes the app guide's pictures again (resources/osx-quick-guide/pictures): zendri-shot's
# "guide-pictures" scene stages each page's subject in the real project window over the bundled
# example project, then ImageMagick reduces each picture to a palette of at most 128 colours so
# that it stays a few tens of KB. The help centre's Welcome article's picture of the whole window
# (project-window.png, and project-window@2x.png from a second run at twice the scale) is made
# on the way, in full colour.
#
#   tools/make-guide-pictures.sh [BUILD-DIR]     (build/ by default; zendri-shot must be built)
#
# Needs ImageMagick's convert (Debian: imagemagick). Look at the pictures before committing them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
pictures="$root/resources/osx-quick-guide/pictures"
help="$root/resources/osx-help/articles/Getting Started/pictures"
shot="$build/zendri-shot"

if [ ! -x "$shot" ]; then
  echo "make-guide-pictures: no $shot; build the target zendri-shot first" >&2
  exit 1
fi
if ! command -v convert >/dev/null; then
  echo "make-guide-pictures: ImageMagick's convert is missing (apt-get install imagemagick)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$shot" --scene guide-pictures --project "$root/examples/project/main.tex" --output "$work"
mkdir "$work/twice"
QT_SCALE_FACTOR=2 "$shot" --scene guide-pictures --project "$root/examples/project/main.tex" --output "$work/twice"
for picture in "$work/help/project-window.png" "$work/twice/help/project-window@2x.png"; do
  convert "$picture" -strip "$help/$(basename "$picture")"
  echo "$help/$(basename "$picture"): $(($(stat -c %s "$help/$(basename "$picture")") / 1024)) KB"
done

mkdir -p "$pictures"
for picture in "$work"/*.png; do
  name="$(basename "$picture")"
  # -strip leaves out the dates and other chunks that would change the file at every run.
  convert "$picture" -strip -dither FloydSteinberg -colors 128 -define png:compression-level=9 \
    "PNG8:$pictures/$name"
  echo "$pictures/$name: $(($(stat -c %s "$pictures/$name") / 1024)) KB"
done
