#!/bin/sh
# Runs the Wine tests on a private virtual display; without xvfb-run they run with none and skip.
if command -v xvfb-run >/dev/null 2>&1; then
  # Display numbers from 240 up, away from the other display tests' range.
  exec xvfb-run -a -n 240 -s "-screen 0 2944x1856x24 -nolisten tcp" "$@"
fi
echo "xvfb-run missing: no display for Wine"
exec "$@"
