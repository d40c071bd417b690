#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need, when missing;
# with "fuzz", also the clang and libFuzzer of the fuzz build; with "windows", the mingw-w64
# cross-compiler, Wine and GoogleTest's source for the Windows build.
# Safe to run again: it only asks apt for what is not installed yet.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev sqlite3
  liblcms2-dev nlohmann-json3-dev libssl-dev libicu-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev
  libbrotli-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
  libcurl4-openssl-dev libsodium-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libx11-dev libxtst-dev libxdamage-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  attr e2fsprogs mount xvfb xauth chromium chromium-l10n imagemagick libvips-tools libimage-exiftool-perl rdfind jdupes
  clang-format clang-tidy-16
)
[ "${1:-}" = fuzz ] && packages+=(clang-16 libclang-rt-16-dev)
[ "${1:-}" = windows ] && packages+=(g++-mingw-w64-x86-64-posix wine64 googletest)
# A machine may already carry its own Node.js; Debian's npm would then conflict with it.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
