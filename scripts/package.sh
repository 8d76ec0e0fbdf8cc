#!/usr/bin/env bash
# Builds the Debian package from the build in build/ (scripts/build.sh), checks
# it with lintian, installs it with apt-get, runs the installed programs and
# imports the installed Python module with Debian's Python (no PYTHONPATH,
# outside the source tree), then removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

rm -f build/package/quarnel_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/package/quarnel_*.deb)
lintian --fail-on error "$deb"

if dpkg-query -W -f='${Status}' quarnel 2>/dev/null | grep -q "install ok installed"; then
  echo "A quarnel package is installed already; not replacing it" >&2
  exit 1
fi
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "./$deb"
status=0
(
  set -e
  cd /
  unset PYTHONPATH
  /usr/bin/quarnel-batch --version
  /usr/bin/quarnel-batch --steps 5 --state
  /usr/bin/quarnel-batch-mpi --version | head -n 1
  /usr/bin/quarnel --version | head -n 1
  /usr/bin/python3 -c "import quarnel; print(quarnel.__file__, quarnel.__version__); s = quarnel.Study(); s.step(5); print(s.step_count)"
  man -w quarnel-batch
  test -f /usr/share/applications/quarnel.desktop
) || status=$?
DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq quarnel
exit $status
