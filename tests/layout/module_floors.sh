#!/bin/sh
# The modules sit below everything but text/: no file under modules/ may
# include anything from the floors above them. Prints every such include.
# module_floors.sh SOURCE_DIR
set -u
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](speech|platform|playback|run|app)/' "$1/modules")
if [ -n "$found" ]; then
  printf 'modules/ includes a floor above it:\n%s\n' "$found"
  exit 1
fi
