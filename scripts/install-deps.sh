#!/usr/bin/env bash
# Installs the Debian packages that the library, the calfirst tool and their
# tests need, only those still missing. Without root it prints the command.
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev
          libcli11-dev nlohmann-json3-dev libmseed-dev libsegyio-dev libsndfile1-dev libmpg123-dev libcairo2-dev libcpp-httplib-dev
          fonts-dejavu-core)
# The Python package, its build and its tests.
packages+=(python3-dev python3-venv python3-setuptools python3-wheel pybind11-dev python3-pybind11
           python3-numpy python3-pandas python3-matplotlib python3-dask python3-distributed
           python3-pytest python3-hypothesis python3-tqdm)
# SEG-Y test files are written by segyio's own Python module.
packages+=(python3-segyio)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# Then the review page's npm packages.
[ ${#missing[@]} -eq 0 ] && exec bash "$(dirname "$0")/review-page-deps.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages; install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=1200 update -q
apt-get -o DPkg::Lock::Timeout=1200 install -y -q --no-install-recommends "${missing[@]}"
exec bash "$(dirname "$0")/review-page-deps.sh"
