# SPDX-License-Identifier: MIT
# Shared by the scripts: install what is missing, then configure and build in build/ (or
# TALLYFEN_BUILD_DIR).
# TALLYFEN_NO_INSTALL=1 skips the install step, for machines that are not Debian and bring
# the packages (or their equivalents) themselves.

set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TALLYFEN_BUILD_DIR:-$ROOT/build}

# Debian 12 packages the build, the tests and the programs' fonts need.
PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n qt6-tools-dev qt6-l10n-tools
    xvfb xauth x11-utils x11-apps xdotool
    dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
    fonts-arphic-uming fonts-noto-cjk fonts-liberation2
    desktop-file-utils appstream dpkg-dev file shared-mime-info
    libqt6sql6-sqlite libsqlite3-dev libxlsxwriter-dev poppler-utils locales-all libqpdf-dev
    gnumeric libminizip-dev clang-format-14 libxml2-utils
    postgresql-15 libqt6sql6-psql libgmp-dev qtkeychain-qt6-dev libfontconfig-dev
    openssl ca-certificates libsecret-1-0 gnome-keyring dbus-bin libsecret-tools
)

install_missing() {
    [ "${TALLYFEN_NO_INSTALL:-}" = 1 ] && return 0
    local missing=() p
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "error: these Debian packages are missing and neither root nor sudo is" \
                "available to install them: ${missing[*]}" >&2
            exit 1
        fi
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# configure [cmake options...]: configures the build in $BUILD.
configure() {
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${TALLYFEN_BUILD_TYPE:-RelWithDebInfo}" \
        -DTALLYFEN_WERROR="${TALLYFEN_WERROR:-OFF}" "$@"
}

# configure_and_build [cmake options...]: configures, then builds every target.
configure_and_build() {
    configure "$@"
    cmake --build "$BUILD"
}
