#!/usr/bin/env bash
# Installs what the build, the tests and ./run need, when it is missing. Quick when all is there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git clang-format clang libclang-rt-14-dev
    qt6-base-dev qt6-svg-dev libqt6svg6
    libcurl4-openssl-dev libminizip-dev zlib1g-dev libicu-dev nettle-dev
    libgtest-dev libcpp-httplib-dev libssl-dev openssl
    xvfb xauth xdotool xclip x11-utils libx11-dev imagemagick fonts-wqy-microhei ca-certificates
    desktop-file-utils appstream groff-base file stress-ng
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Qt complains without a private runtime folder when run as root.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=/tmp/qingsuo-runtime-$(id -u)
fi
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
