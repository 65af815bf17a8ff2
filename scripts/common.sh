# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the project's scripts: installs missing Debian packages and builds.
# Sourced, not run.

set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

BUILD_PACKAGES=(g++ cmake make file qt6-base-dev qt6-wayland qt6-translations-l10n fonts-dejavu-core)

# What the system checks (tests/system) need, on either release: Python's
# pytest, X servers and a window manager with the tools that drive and read
# them, the validators of the desktop files, the packaging tools, and the
# Orca screen reader with speech-dispatcher, the accessibility bus and its
# Python bindings, D-Bus, the locale sources and pgrep (which Orca's
# launcher uses without depending on it); the Wayland compositors of the
# desktops people use, a keyboard for sway, and AT-SPI for Python; the
# benchmark's drivers (X DAMAGE and XTEST) and Qt's GTK platform theme for
# its GNOME session.
SYSTEM_CHECK_PACKAGES=(python3-pytest xvfb xdotool openbox x11-utils xclip imagemagick desktop-file-utils appstream
    dpkg-dev file lintian man-db
    orca speech-dispatcher libao4 at-spi2-core python3-pyatspi dbus locales procps
    weston mutter kwin-wayland breeze sway wtype python3-gi gir1.2-atspi-2.0
    gcc libx11-dev libxdamage-dev libxtst-dev qt6-gtk-platformtheme)

# What differs between the Debian releases the project runs on, by the running
# release: the LLVM (each release's default) whose clang, sanitizer runtimes
# and symbolizer the hardening check uses.
DEBIAN_RELEASE="$(. /etc/os-release && echo "${VERSION_CODENAME:-unknown}")"
case "$DEBIAN_RELEASE" in
    bookworm) LLVM_VERSION=14 ;;
    trixie) LLVM_VERSION=19 ;;
    *) LLVM_VERSION="" ;;
esac
if [ -n "$LLVM_VERSION" ]; then
    SYSTEM_CHECK_PACKAGES+=("clang-$LLVM_VERSION" "libclang-rt-$LLVM_VERSION-dev" "llvm-$LLVM_VERSION")
fi

# Packages for the Windows program (scripts/windows): LLVM's compiler and
# linker with MinGW-w64's runtimes (cmake/mingw-w64-x86_64.cmake), this
# release's Qt whose tools serve the build and whose source makes the static
# Qt, and the tools for the icon, the installer and the zip.
WINDOWS_BUILD_PACKAGES=(clang-19 lld-19 llvm-19 g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev cmake make ninja-build file
    qt6-base-dev qt6-translations-l10n dpkg-dev xz-utils librsvg2-bin icoutils imagemagick nsis zip git)

# Packages for the program in the browser (scripts/web): Debian's emscripten
# with its LLVM, binaryen and node, this release's Qt whose tools serve the
# build and whose source makes the static Qt, and the tools for the icons
# and the compressed sizes.
WEB_BUILD_PACKAGES=(emscripten binaryen nodejs cmake ninja-build qt6-base-dev qt6-translations-l10n dpkg-dev xz-utils
    patch librsvg2-bin brotli git)

# In Debian 13 the system checks also build the program for Windows and run
# it under Wine; they compare two builds with diffoscope, and build the
# benchmark's driver for the build machine. They build the program for the
# browser and drive it in Chromium and in WebKitGTK's MiniBrowser with
# Selenium, and in Firefox ESR through its own protocol; screenshots are
# read with Pillow; Lighthouse, from npm, measures the page in Chromium.
if [ "$DEBIAN_RELEASE" = trixie ]; then
    SYSTEM_CHECK_PACKAGES+=("${WINDOWS_BUILD_PACKAGES[@]}" wine wine64 fonts-wine fonts-dejavu-core unzip
        diffoscope-minimal g++ "${WEB_BUILD_PACKAGES[@]}" chromium chromium-driver python3-selenium
        webkitgtk-webdriver firefox-esr python3-pil nodejs npm)
fi

# The host's archives as apt knows them: "URI SUITE" lines, deb822 and
# one-line sources alike, for binary packages only.
apt_sources() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && enabled != "no")
                    for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) print uris[u], suites[s]
                types = ""; enabled = ""; nu = 0; ns = 0
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            {
                key = tolower($1); sub(/:$/, "", key)
                if (key == "types") types = substr($0, index($0, ":") + 1)
                else if (key == "enabled") enabled = tolower($2)
                else if (key == "uris") for (i = 2; i <= NF; i++) uris[++nu] = $i
                else if (key == "suites") for (i = 2; i <= NF; i++) suites[++ns] = $i
            }
            END { flush() }
        ' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -E -n 's/^deb[ \t]+(\[[^]]*\][ \t]+)?([^ \t]+)[ \t]+([^ \t]+).*/\2 \3/p' "$file"
    done
}

# Unpacks Debian's qtbase source of VERSION into WORK/qtbase, fetched with a
# deb-src list of its own for the archives that apt uses for this release
# (apt's own sources stay as they are); failures are named for WHAT:
# qt_source WORK VERSION WHAT
qt_source() {
    local work="$1" version="$2" what="$3"
    local apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/sources"
        -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
        -o APT::Sandbox::User=root)
    mkdir -p "$work/apt/sources" "$work/apt/lists/partial" "$work/source"
    apt_sources | awk -v c="$DEBIAN_RELEASE" '$2 == c || $2 == c "-updates" || $2 == c "-security"' |
        while read -r uri suite; do
            printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n\n' \
                "$uri" "$suite" /usr/share/keyrings/debian-archive-keyring.gpg
        done >"$work/apt/sources/qt-source.sources"
    [ -s "$work/apt/sources/qt-source.sources" ] \
        || { echo "$what: apt kennt kein Debian-Archiv für $DEBIAN_RELEASE." >&2; return 1; }
    apt-get "${apt[@]}" -q update >"$work/apt.log" 2>&1 \
        || { cat "$work/apt.log" >&2; echo "$what: die Quellpaketlisten sind nicht zu laden." >&2; return 1; }
    (cd "$work/source" && apt-get "${apt[@]}" -q source --download-only "qt6-base=$version") >>"$work/apt.log" 2>&1 \
        || { tail -n 5 "$work/apt.log" >&2
             echo "$what: das Quellpaket qt6-base $version ist in den deb-src-Quellen nicht zu finden." >&2
             return 1; }
    dpkg-source -x "$work/source"/qt6-base_*.dsc "$work/qtbase" >"$work/dpkg-source.log" 2>&1 \
        || { cat "$work/dpkg-source.log" >&2; echo "$what: das Quellpaket lässt sich nicht entpacken." >&2; return 1; }
}

# The time that builds write into what they make instead of the clock's, so
# that the same sources give the same bytes: SOURCE_DATE_EPOCH where the
# caller set it, else the time of the commit checked out (git must be there
# to read it), else, in sources without their history, the date of the
# newest entry of the package's changelog.
source_date_epoch() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    elif [ -e "$ROOT/.git" ]; then
        git -C "$ROOT" log -1 --format=%ct
    else
        date -d "$(sed -n 's/^ -- .*  \([A-Z][a-z][a-z], .*\)$/\1/p' "$ROOT/packaging/changelog.in" | head -n1)" +%s
    fi
}

# Installs what is missing of the given packages when run as root; otherwise
# prints the command that would, and stops.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Es fehlen Pakete. Bitte als root ausführen:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installiere: ${missing[*]}" >&2
    apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# build DIR [cmake options...]
build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}
