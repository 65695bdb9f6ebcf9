#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache
  pybind11-dev python3-dev python3-numpy python3-pytest python3-hypothesis
  libxtensor-dev xtl-dev libcpp-httplib-dev libssl-dev zlib1g-dev rapidjson-dev
  libbrotli-dev pkg-config openssl
  libboost-dev libboost-filesystem-dev robin-map-dev tao-pegtl-dev libhdf5-dev
  googletest libgtest-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
