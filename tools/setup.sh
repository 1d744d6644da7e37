# Shared by run.sh and test.sh: installs what is missing and builds.
PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-tools-dev
  qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n qt6-svg-dev libsqlite3-dev sqlite3
  xvfb xauth x11-utils imagemagick poppler-utils xdotool libhamlib-dev
  # rigctld with Hamlib's dummy radio, the peer of tests/diretta/test_radio and bench_radio
  libhamlib-utils
  # the three sets of fonts the windows are measured with (tests/shell/CMakeLists.txt)
  fonts-dejavu-core fonts-liberation2 fonts-urw-base35
  clang-14 libclang-rt-14-dev dpkg-dev qt6-qpa-plugins libqt6network6 qtkeychain-qt6-dev openssl
  qt6-charts-dev libqt6opengl6-dev libqt6charts6 dbus-daemon
  # the real WSJT-X with ft8sim, the peer of tests/diretta/test_wsjtxvero (21 MB, 70 MB installed)
  wsjtx
  # the Jet (Access) reader behind the import of an old archive; mdb-export checks the fixtures
  mdbtools-dev mdbtools)

setup_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installazione dei pacchetti mancanti: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# build_program <dir> <cmake options...>
build_program() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j2
}
