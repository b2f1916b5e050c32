#!/usr/bin/env bash
# Fuzzes the song-sheet loader for SECONDS (default 60): the sheet target of
# scripts/fuzz.sh, which runs every fuzz target.
#   scripts/fuzz-sheets.sh [SECONDS]
exec "$(dirname "$0")/fuzz.sh" sheet "${1:-60}"
