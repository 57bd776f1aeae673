#!/usr/bin/env bash
# Installs every package needed to build, run and test duzere on Debian 12.
# Safe to run again: packages already present are not fetched a second time.
set -euo pipefail

packages=(
  g++ clang cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl1-mesa-dev
  libjpeg62-turbo-dev libpng-dev libheif-dev libwebp-dev
  libheif-examples webp
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-osd
  libgtest-dev
  qpdf poppler-utils mupdf-tools imagemagick
  xvfb xauth openbox x11-utils fonts-dejavu-core locales
  desktop-file-utils appstream groff-base
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests write numbers under a locale with a decimal comma, so one must exist.
if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i fr_FR -f UTF-8 fr_FR.UTF-8
fi
