# SPDX-License-Identifier: GPL-3.0-or-later
# The static Qt for the Windows program, made from the qt6-base source
# package of the Debian archive that apt already uses, of the same version as
# the build machine's Qt, whose tools (moc, rcc, uic) serve the build.
# Sourced by scripts/windows, after common.sh.

QT_WINDOWS_CACHE=/var/cache/bruchrechner/qt-windows

# Builds qtbase for Windows into PREFIX: build_windows_qt PREFIX VERSION
build_windows_qt() {
    local prefix="$1" version="$2" work started=$SECONDS
    work="$(mktemp -d /var/tmp/bruchrechner-qt.XXXXXX)"
    # Each failure below names its cause; nothing half-built is left behind.
    (
        set -euo pipefail
        trap 'rm -rf --one-file-system "$work"' EXIT
        qt_source "$work" "$version" "Qt für Windows"

        echo "== Qt $version für Windows: einmalig, dauert auf zwei Kernen etwa zehn Minuten" >&2
        rm -rf "$prefix"
        # Built anywhere, at any time, the libraries are the same: the time
        # written into them is the source package's, and the build's folder
        # is left out of them.
        SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$work/qtbase/debian/changelog" -STimestamp)"
        export SOURCE_DATE_EPOCH
        if ! cmake -S "$work/qtbase" -B "$work/build" -G Ninja \
            -DBRUCH_QT_BUILD_FLAGS="-ffile-prefix-map=$work/=" -C "$ROOT/cmake/qt-windows.cmake" \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1 \
            || ! cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 \
            || ! cmake --install "$work/build" >"$work/install.log" 2>&1; then
            tail -n 30 "$(ls -t "$work"/*.log | head -n1)" >&2
            rm -rf "$prefix"
            echo "Qt für Windows: der Bau von qtbase $version schlug fehl (Meldungen oben)." >&2
            exit 1
        fi
        cp "$work/build/config.summary" "$prefix/config.summary"
        touch "$prefix/.complete"
    ) || exit 1
    echo "== Qt für Windows gebaut in $((SECONDS - started)) s" >&2
}

# Sets QT_WINDOWS to the static Qt for Windows, building it first where the
# cache has none for this Qt version, compiler and recipe.
windows_qt_prefix() {
    local version key
    version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
    key="$(
        {
            cat "$ROOT/cmake/qt-windows.cmake" "$ROOT/cmake/mingw-w64-x86_64.cmake"
            declare -f build_windows_qt qt_source
            dpkg-query -W -f='${Version}\n' clang-19 lld-19 llvm-19 g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
        } | sha256sum | cut -c1-12
    )"
    QT_WINDOWS="$QT_WINDOWS_CACHE/$version-$key"
    mkdir -p "$QT_WINDOWS_CACHE"
    (
        # One build at a time; a second run waits for it and takes it.
        flock 9
        if [ ! -f "$QT_WINDOWS/.complete" ]; then
            build_windows_qt "$QT_WINDOWS" "$version"
            # Builds of other versions or recipes are of no more use.
            find "$QT_WINDOWS_CACHE" -mindepth 1 -maxdepth 1 -type d ! -path "$QT_WINDOWS" -exec rm -rf {} +
        else
            echo "== Qt $version für Windows aus $QT_WINDOWS" >&2
        fi
    ) 9>"$QT_WINDOWS_CACHE/.lock"
}
