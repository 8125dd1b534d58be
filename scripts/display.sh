# Sourced by the test scripts: the editor and Standalone tests need an X display. Starts a private
# Xvfb when there is none; it stops when the sourcing script exits.
if [ -z "${DISPLAY:-}" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
    export DISPLAY="$display"
    sleep 1
fi
