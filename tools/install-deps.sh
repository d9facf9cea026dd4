#!/usr/bin/env bash
# Installs every system package the build, the program and the tests need.
# Idempotent: packages already present are left alone, and apt runs only when
# something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config git
  libsdl2-dev nlohmann-json3-dev libxxhash-dev libconcurrentqueue-dev
  libzstd-dev zlib1g-dev libstb-dev libfmt-dev
  libvulkan-dev libvulkan-volk-dev glslang-tools glslc spirv-tools spirv-headers
  libimgui-dev libgtk-3-dev
  xvfb xauth vulkan-validationlayers libx11-dev libxcb1-dev libxdamage-dev libxcomposite-dev
  libxau-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  binutils-mips-linux-gnu gcc-mips-linux-gnu zip xxhash qemu-user
  xdotool
  # The fonts SDL's error box draws with: without them the X server shows no
  # box at all, and the tests of what happens while one is up see none.
  xfonts-base
)
BACKPORTS_PACKAGES=(mesa-vulkan-drivers)
BACKPORTS_MESA_MIN=25

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

mesa_ok=0
mesa_version=$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)
if [ -n "$mesa_version" ] && [ "${mesa_version%%.*}" -ge "$BACKPORTS_MESA_MIN" ] 2>/dev/null; then
  mesa_ok=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $mesa_ok -eq 1 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

# The CPU Vulkan driver must come from bookworm-backports (Mesa 25).
if ! grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "deb http://deb.debian.org/debian bookworm-backports main" |
    $SUDO tee /etc/apt/sources.list.d/bookworm-backports.list >/dev/null
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ $mesa_ok -eq 0 ]; then
  $SUDO apt-get install -y -q --no-install-recommends -t bookworm-backports "${BACKPORTS_PACKAGES[@]}"
fi
echo "install-deps: done"
