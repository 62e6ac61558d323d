#!/usr/bin/env bash
# Installs what building and testing the project needs on a fresh Debian machine.
# Installs nothing that is already there, so it is quick on a machine that has it all.
set -euo pipefail

packages=(cmake g++ ninja-build pkg-config libgtest-dev libgmock-dev
          clang libclang-rt-14-dev
          libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core poppler-utils
          libcups2-dev cups-daemon cups-client cups-filters libcurl4-openssl-dev libssl-dev libidn2-dev
          python3-aiosmtpd
          libcsv-dev
          pandoc dpkg-dev lintian man-db
          postfix)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  # postfix is there for the benchmark's smtp-sink and smtp-source alone: "No configuration"
  # starts no mail system.
  echo "postfix postfix/main_mailer_type select No configuration" | $sudo_cmd debconf-set-selections
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
