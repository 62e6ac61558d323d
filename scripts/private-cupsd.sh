#!/usr/bin/env bash
# Writes the configuration of a print scheduler of one's own, for the tests and the demo: cupsd
# with its configuration, spool, state and logs in FOLDER, listening on the unix socket
# FOLDER/cups.sock (and on 127.0.0.1:PORT when a port is given), keeping every job's file so that
# what was printed can be read back.
# Usage: private-cupsd.sh FOLDER [PORT]
# Then: cupsd -f -c FOLDER/root/cupsd.conf -s FOLDER/root/cups-files.conf
set -euo pipefail
top=${1:?usage: private-cupsd.sh FOLDER [PORT]}
top=${top%/}
port=${2:-}

mkdir -p "$top"/{root,spool/tmp,cache,state,log,home}
{
  echo "Listen $top/cups.sock"
  if [ -n "$port" ]; then echo "Listen 127.0.0.1:$port"; fi
  cat <<'CONF'
ServerName 127.0.0.1
PreserveJobFiles Yes
PreserveJobHistory Yes
MaxJobs 0
DirtyCleanInterval 0
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
<Location />
Order allow,deny
Allow all
</Location>
<Location /admin>
Order allow,deny
Allow all
</Location>
<Policy default>
<Limit All>
Order deny,allow
</Limit>
</Policy>
CONF
} > "$top/root/cupsd.conf"
# DirtyCleanInterval 0 above: job files are written at once, so a job is read as soon as it is in.
{
  echo "ServerRoot $top/root"
  echo "RequestRoot $top/spool"
  echo "TempDir $top/spool/tmp"
  echo "CacheDir $top/cache"
  echo "StateDir $top/state"
  echo "ErrorLog $top/log/error_log"
  echo "AccessLog $top/log/access_log"
  echo "PageLog $top/log/page_log"
  echo "FileDevice Yes"
  # cupsd refuses to run its helpers as root; as root it takes the printing system's user.
  if [ "$(id -u)" -eq 0 ]; then echo "User lp"; echo "Group lp"; fi
} > "$top/root/cups-files.conf"
# The scheduler's user must reach its folders, also inside a private temporary folder.
find "$top" -type d -exec chmod 0755 {} +
chmod -R go+r "$top/root"
