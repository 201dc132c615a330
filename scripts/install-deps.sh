#!/usr/bin/env bash
# Installs every Debian package the client builds, runs or tests with. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pkgs=$(grep -hv '^\s*#' "$here"/packages/*.txt | tr -s ' \n' ' ')
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -z "$missing" ]; then
  echo "install-deps: all packages present"
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends $missing
