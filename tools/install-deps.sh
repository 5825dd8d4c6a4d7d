#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building and testing need.
# Only what is missing is installed, so running it twice does nothing.
#   tools/install-deps.sh build   compilers and libraries
#   tools/install-deps.sh test    the above, plus the PDF readers the tests use as oracles
#                                 and clang for the fuzzers
set -euo pipefail

want=(build-essential cmake ninja-build ccache pkg-config zlib1g-dev libdeflate-dev libssl-dev qt6-base-dev
      libgtest-dev libgmock-dev libbenchmark-dev libidn-dev nlohmann-json3-dev python3)
if [ "${1:-build}" = test ]; then
  want+=(qpdf poppler-utils mupdf-tools xvfb xauth)
  # The fuzzers (tools/fuzz.sh): clang with its libFuzzer runtime.
  want+=(clang libclang-rt-14-dev)
  # pdf.js runs under node; a node that came with its own npm is kept as it is.
  command -v node >/dev/null 2>&1 || want+=(nodejs)
  command -v npm >/dev/null 2>&1 || want+=(npm)
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
