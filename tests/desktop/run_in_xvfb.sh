#!/bin/sh
# Runs a test in a real X window under a virtual display; without xvfb-run it runs offscreen instead.
if command -v xvfb-run >/dev/null 2>&1; then
  QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
fi
echo "xvfb-run missing: running offscreen"
exec "$@"
