#!/usr/bin/env bash
# Installs what is missing, builds, and starts Chartwise, by default on the
# bundled sample map.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Chartwiseを表示する画面がありません（DISPLAY も WAYLAND_DISPLAY も設定されていません）。" >&2
  echo "画面のない環境では xvfb-run scripts/run.sh で起動できます。" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  # A first start shows the sample map with its compass and scale bar in the
  # window's default place; once Chartwise has settings of its own they are
  # left as the user chose.
  profile="${XDG_CONFIG_HOME:-$HOME/.config}/ZQ Soft/Chartwise.ini"
  if [ ! -e "$profile" ]; then
    mkdir -p "$(dirname "$profile")"
    printf '[General]\nMapCompass=1\nMapScale=1\n' >"$profile"
  fi
  set -- "$here/build/bin/sample/sample_map.xml"
fi
exec "$here/build/bin/Chartwise" "$@"
