# SPDX-License-Identifier: GPL-3.0-or-later
# For scripts that run the program under the compositors of the desktops
# people use (scripts/bench): weston, mutter (GNOME), KWin (KDE Plasma) and
# sway. weston, mutter and KWin run nested in the virtual X server at DISPLAY,
# so that xdotool types through them; sway runs headless as an unprivileged
# user (it refuses root). The Wayland system checks start them the same way
# (tests/system/support/compositors.py): keep the two alike. Sourced, not
# run. Needs WORK (a folder of the caller's), XDG_RUNTIME_DIR, a session bus,
# and a function `fail MESSAGE`.

COMPOSITORS_ALL=(weston mutter kwin sway)
COMPOSITOR_PACKAGES=(weston mutter kwin-wayland breeze sway xvfb xdotool dbus)

# compositor_version NAME: the version of its Debian package.
compositor_version() {
    local package="$1"
    [ "$1" = kwin ] && package=kwin-wayland
    dpkg-query -W -f='${Version}' "$package"
}

# wait_for_socket PATH LOG: the compositor's socket, or its last words.
wait_for_socket() {
    for _ in $(seq 150); do
        [ -S "$1" ] && return 0
        sleep 0.1
    done
    fail "the compositor did not start: $(tail -n5 "$2")"
}

# Each start_<compositor> sets SOCKET (WAYLAND_DISPLAY for the program),
# COMPOSITOR_PID and INPUT (xdotool, focused on the nested window, or wtype).

start_weston() {
    weston --backend=x11-backend.so --width=800 --height=600 --socket=bruch-weston --idle-time=0 --no-config \
        >"$WORK/weston.log" 2>&1 &
    COMPOSITOR_PID=$!
    SOCKET="$XDG_RUNTIME_DIR/bruch-weston"
    wait_for_socket "$SOCKET" "$WORK/weston.log"
    focus_nested '^Weston'
}

start_mutter() {
    mutter --nested --wayland --no-x11 --wayland-display=bruch-mutter >"$WORK/mutter.log" 2>&1 &
    COMPOSITOR_PID=$!
    SOCKET="$XDG_RUNTIME_DIR/bruch-mutter"
    wait_for_socket "$SOCKET" "$WORK/mutter.log"
    focus_nested '^mutter$'
}

start_kwin() {
    # Debian's kwin_wayland carries a file capability that a container cannot
    # grant, and then does not start at all; a plain copy runs. Its settings
    # and caches stay in $WORK. QPainter compositing needs no GPU. KWin takes
    # a Wayland window's icon from the desktop entry its app id names, looked
    # up in the data folders' applications/, and that entry's icon from their
    # icons/: the staged program's share (STAGE, when stage_program made one)
    # is one of them, as /usr/share is for the installed package.
    cp /usr/bin/kwin_wayland "$WORK/kwin_wayland"
    mkdir -p "$WORK/kwin-home"
    HOME="$WORK/kwin-home" XDG_CONFIG_HOME="$WORK/kwin-home/config" XDG_CACHE_HOME="$WORK/kwin-home/cache" \
        XDG_DATA_HOME="$WORK/kwin-home/data" \
        XDG_DATA_DIRS="${STAGE:+$STAGE/usr/share:}${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" KWIN_COMPOSE=Q \
        "$WORK/kwin_wayland" --x11-display "$DISPLAY" --width 800 --height 600 --socket bruch-kwin \
        --no-lockscreen --no-global-shortcuts >"$WORK/kwin.log" 2>&1 &
    COMPOSITOR_PID=$!
    SOCKET="$XDG_RUNTIME_DIR/bruch-kwin"
    wait_for_socket "$SOCKET" "$WORK/kwin.log"
    focus_nested '^KDE Wayland Compositor'
}

start_sway() {
    # sway refuses root: it runs as nobody, in a runtime folder of its own
    # outside $WORK, which nobody may not enter. A floating window takes the
    # size its client asks for; a tiled one is as large as its tile.
    SWAY_RUNTIME="$(mktemp -d)"
    printf '%s\n' 'output HEADLESS-1 resolution 1024x768' 'for_window [app_id=".*"] floating enable' \
        >"$SWAY_RUNTIME/config"
    chown -R nobody "$SWAY_RUNTIME"
    env -i PATH="$PATH" HOME="$SWAY_RUNTIME" XDG_RUNTIME_DIR="$SWAY_RUNTIME" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 setpriv --reuid=nobody --regid=nogroup --clear-groups \
        sway --config "$SWAY_RUNTIME/config" >"$WORK/sway.log" 2>&1 &
    COMPOSITOR_PID=$!
    SOCKET=""
    for _ in $(seq 150); do
        SOCKET="$(find "$SWAY_RUNTIME" -maxdepth 1 -type s -name 'wayland-*' | head -n1)"
        [ -n "$SOCKET" ] && break
        sleep 0.1
    done
    [ -n "$SOCKET" ] || fail "the compositor did not start: $(tail -n5 "$WORK/sway.log")"
    INPUT=wtype
}

# focus_nested NAME-REGEX: keys typed on the X server go to the nested
# compositor's window. (Some compositors name it in _NET_WM_NAME only, which
# xdotool's search does not read.)
focus_nested() {
    local window
    NESTED_WINDOW=""
    for _ in $(seq 200); do
        for window in $(xdotool search --name '' 2>/dev/null); do
            if [[ "$(xdotool getwindowname "$window" 2>/dev/null)" =~ $1 ]]; then
                NESTED_WINDOW="$window"
                break 2
            fi
        done
        sleep 0.1
    done
    [ -n "$NESTED_WINDOW" ] || fail "no nested compositor window: $(tail -n5 "$WORK/$COMPOSITOR.log")"
    xdotool windowfocus --sync "$NESTED_WINDOW" mousemove --window "$NESTED_WINDOW" 790 590
    INPUT=xdotool
}

stop_compositor() {
    kill "$COMPOSITOR_PID" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$COMPOSITOR_PID" 2>/dev/null || break; sleep 0.1; done
    wait "$COMPOSITOR_PID" 2>/dev/null || true
    if [ -n "${SWAY_RUNTIME:-}" ]; then
        rm -rf "$SWAY_RUNTIME"
        SWAY_RUNTIME=""
    fi
}

