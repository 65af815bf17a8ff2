# SPDX-License-Identifier: GPL-3.0-or-later
# The static Qt for the program in the browser, made for WebAssembly from
# the qt6-base source package of the Debian archive that apt already uses,
# of the same version as the build machine's Qt, whose tools (moc, rcc, uic)
# serve the build, with Debian's emscripten. Sourced by scripts/web, after
# common.sh.

QT_WEB_CACHE=/var/cache/bruchrechner/qt-web

# Qt finds emscripten through the layout of emscripten's own SDK: a folder
# whose .emscripten names upstream/emscripten, which leads to Debian's.
# Sets EMSDK to such a folder, made in FOLDER: web_emsdk FOLDER
web_emsdk() {
    EMSDK="$1/emsdk"
    mkdir -p "$EMSDK/upstream"
    ln -sfn /usr/share/emscripten "$EMSDK/upstream/emscripten"
    echo "EMSCRIPTEN_ROOT = emsdk_path + '/upstream/emscripten'" >"$EMSDK/.emscripten"
    export EMSDK
}

# Builds qtbase for WebAssembly into PREFIX: build_web_qt PREFIX VERSION
build_web_qt() {
    local prefix="$1" version="$2" work started=$SECONDS
    work="$(mktemp -d /var/tmp/bruchrechner-qt-web.XXXXXX)"
    (
        set -euo pipefail
        trap 'rm -rf --one-file-system "$work"' EXIT
        qt_source "$work" "$version" "Qt für den Browser"
        local mend
        for mend in "$ROOT"/cmake/qt-web-*.patch; do
            patch -d "$work/qtbase" -p1 -s <"$mend" \
                || { echo "Qt für den Browser: ${mend#"$ROOT/"} passt nicht zu qtbase $version." >&2; exit 1; }
        done

        echo "== Qt $version für den Browser: einmalig, dauert auf zwei Kernen etwa fünfzehn Minuten" >&2
        rm -rf "$prefix"
        SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$work/qtbase/debian/changelog" -STimestamp)"
        export SOURCE_DATE_EPOCH
        web_emsdk "$work"
        if ! cmake -S "$work/qtbase" -B "$work/build" -G Ninja \
            -DBRUCH_QT_BUILD_FLAGS="-ffile-prefix-map=$work/=" -C "$ROOT/cmake/qt-web.cmake" \
            -DCMAKE_TOOLCHAIN_FILE="$EMSDK/upstream/emscripten/cmake/Modules/Platform/Emscripten.cmake" \
            -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1 \
            || ! cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 \
            || ! cmake --install "$work/build" >"$work/install.log" 2>&1; then
            tail -n 30 "$(ls -t "$work"/*.log | head -n1)" >&2
            rm -rf "$prefix"
            echo "Qt für den Browser: der Bau von qtbase $version schlug fehl (Meldungen oben)." >&2
            exit 1
        fi
        cp "$work/build/config.summary" "$prefix/config.summary"
        touch "$prefix/.complete"
    ) || exit 1
    echo "== Qt für den Browser gebaut in $((SECONDS - started)) s" >&2
}

# Sets QT_WEB to the static Qt for WebAssembly, building it first where the
# cache has none for this Qt version, compiler and recipe.
web_qt_prefix() {
    local version key
    version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
    key="$(
        {
            cat "$ROOT/cmake/qt-web.cmake" "$ROOT"/cmake/qt-web-*.patch
            declare -f build_web_qt web_emsdk qt_source
            dpkg-query -W -f='${Version}\n' emscripten binaryen clang-19 lld-19 llvm-19
        } | sha256sum | cut -c1-12
    )"
    QT_WEB="$QT_WEB_CACHE/$version-$key"
    mkdir -p "$QT_WEB_CACHE"
    # One lock per recipe: two checkouts with different recipes build at
    # the same time, and neither removes the other's Qt while it is in use.
    # A Qt unused for two days goes once another has been built.
    (
        flock 9
        if [ ! -f "$QT_WEB/.complete" ]; then
            build_web_qt "$QT_WEB" "$version"
            find "$QT_WEB_CACHE" -mindepth 1 -maxdepth 1 -type d ! -path "$QT_WEB" -mtime +1 -exec rm -rf {} +
        else
            echo "== Qt $version für den Browser aus $QT_WEB" >&2
        fi
        touch "$QT_WEB"
    ) 9>"$QT_WEB.lock"
}
