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
        local apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/sources"
            -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
            -o APT::Sandbox::User=root)
        mkdir -p "$work/apt/sources" "$work/apt/lists/partial" "$work/source"

        # A deb-src list of this script's own, for the archives that apt
        # uses for this release; apt's own sources stay as they are.
        apt_sources | awk -v c="$DEBIAN_RELEASE" '$2 == c || $2 == c "-updates" || $2 == c "-security"' |
            while read -r uri suite; do
                printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n\n' \
                    "$uri" "$suite" /usr/share/keyrings/debian-archive-keyring.gpg
            done >"$work/apt/sources/qt-source.sources"
        [ -s "$work/apt/sources/qt-source.sources" ] \
            || { echo "Qt für Windows: apt kennt kein Debian-Archiv für $DEBIAN_RELEASE." >&2; exit 1; }
        apt-get "${apt[@]}" -q update >"$work/apt.log" 2>&1 \
            || { cat "$work/apt.log" >&2; echo "Qt für Windows: die Quellpaketlisten sind nicht zu laden." >&2; exit 1; }
        (cd "$work/source" && apt-get "${apt[@]}" -q source --download-only "qt6-base=$version") >>"$work/apt.log" 2>&1 \
            || { tail -n 5 "$work/apt.log" >&2
                 echo "Qt für Windows: das Quellpaket qt6-base $version ist in den deb-src-Quellen nicht zu finden." >&2
                 exit 1; }
        dpkg-source -x "$work/source"/qt6-base_*.dsc "$work/qtbase" >"$work/dpkg-source.log" 2>&1 \
            || { cat "$work/dpkg-source.log" >&2; echo "Qt für Windows: das Quellpaket lässt sich nicht entpacken." >&2; exit 1; }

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
            declare -f build_windows_qt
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
