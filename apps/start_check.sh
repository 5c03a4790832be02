#!/usr/bin/env bash
# Starts every given program of the program folder offscreen and checks that
# each is still running after a moment (its window is up, no crash at
# start-up), then stops them.
set -u
bin=$1
shift
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime/config HOME=$runtime
pids=()
for program in "$@"; do
  "$bin/$program" >"$runtime/$(basename "$program").log" 2>&1 &
  pids+=($!)
done
sleep 2
failed=0
for i in "${!pids[@]}"; do
  if ! kill -0 "${pids[$i]}" 2>/dev/null; then
    echo "起動できません: ${*:$((i + 1)):1}"
    cat "$runtime/$(basename "${*:$((i + 1)):1}").log"
    failed=1
  fi
done
kill "${pids[@]}" 2>/dev/null
wait 2>/dev/null
rm -rf "$runtime"
exit $failed
