# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts that drive the real program: a private virtual X server.
# Sourced, not run. Sets DISPLAY; the server ends with the script.
# XVFB_SCREEN sets the screen's size and depth (default 1024x768x24).

start_xvfb() {
    local fdfile
    fdfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp 3>"$fdfile" 2>/dev/null &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
    # Xvfb writes its display number once it takes clients; on a loaded
    # machine that can take a while.
    for _ in $(seq 600); do
        grep -q '^[0-9][0-9]*$' "$fdfile" && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    if ! grep -q '^[0-9][0-9]*$' "$fdfile"; then
        echo "Xvfb did not start" >&2
        rm -f "$fdfile"
        exit 1
    fi
    DISPLAY=":$(head -n1 "$fdfile")"
    export DISPLAY
    rm -f "$fdfile"
    # A desktop session has a private runtime folder; without one Qt warns.
    XDG_RUNTIME_DIR="$(mktemp -d)"
    export XDG_RUNTIME_DIR
}

# wait_for_window NAME-REGEX: the id of the first visible window so named.
wait_for_window() {
    timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n1
}

# wait_until_gone NAME-REGEX
wait_until_gone() {
    for _ in $(seq 200); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    echo "window '$1' did not go away" >&2
    return 1
}
