#!/usr/bin/env bash
# Installs what the build, the tests and ./run need, when it is missing. Quick when all is there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git clang-format clang libclang-rt-14-dev
    qt6-base-dev qt6-svg-dev libqt6svg6
    libcurl4-openssl-dev libminizip-dev zlib1g-dev libicu-dev nettle-dev
    libgtest-dev libcpp-httplib-dev libssl-dev openssl
    xvfb xauth xdotool xclip x11-utils libx11-dev imagemagick fonts-wqy-microhei ca-certificates
    desktop-file-utils appstream groff-base file
    # Widely used web servers the end-to-end tests put in the local services' place.
    nginx lighttpd lighttpd-mod-openssl
    # The accessibility bus a screen reader listens on, and a Wayland compositor with Qt's plugin.
    dbus at-spi2-core python3-pyatspi weston qt6-wayland
    # A load that keeps every core busy for scripts/stress-test.sh.
    stress-ng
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
    # The web servers' packages would each start a server of the whole machine on port 80 (and the
    # second fail for the port taken); the tests start servers of their own. Debian's policy-rc.d
    # hook keeps every package of this installation from starting a service, and a machine that
    # boots with systemd does not start them later either.
    policy=/usr/sbin/policy-rc.d
    held=
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy" && held=1
    fi
    status=0
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || status=$?
    if [ -n "$held" ]; then $sudo rm -f "$policy"; fi
    [ "$status" -eq 0 ] || exit "$status"
    if [ -d /run/systemd/system ]; then
        for service in nginx lighttpd; do
            if [[ " ${missing[*]} " == *" $service "* ]]; then $sudo systemctl disable -q "$service" || true; fi
        done
    fi
fi

# Qt complains without a private runtime folder when run as root.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=/tmp/qingsuo-runtime-$(id -u)
fi
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
