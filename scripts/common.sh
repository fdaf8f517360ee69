# Sourced by the entry points: the package list, the installer and the build.
set -euo pipefail

LW_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LW_BUILD=${LW_BUILD:-$LW_ROOT/build}
LW_FUZZ_BUILD=${LW_FUZZ_BUILD:-$LW_ROOT/build-fuzz}
LW_SAN_BUILD=${LW_SAN_BUILD:-$LW_ROOT/build-san}
# The components whose unit tests also run under ASan and UBSan (not the GUI ones).
LW_SAN_COMPONENTS=${LW_SAN_COMPONENTS:-platform;runtime;foundation;ptp;device;uploader;register;installer;ptpip;ptpenum;ptpstorage;netcfg;wlan}
LW_JOBS=${LW_JOBS:-$(nproc)}

# Debian packages for building, running and testing.
LW_PACKAGES=(
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev fonts-dejavu-core
  desktop-file-utils appstream
  libsqlite3-dev sqlite3 libssl-dev openssl libcurl4-openssl-dev libxml2-dev libpng-dev
  libavahi-client-dev libcups2-dev libusb-1.0-0-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  tshark avahi-daemon avahi-utils dbus iproute2 nginx-light gphoto2 python3
  curl
  libglib2.0-bin
  cups-daemon cups-client
  locales
  libsystemd-dev network-manager dnsmasq-base python3-dbusmock
  umockdev libumockdev-dev udev
  systemd
  ccache
)

lw_install_missing() {
  local missing=()
  for p in "${LW_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && { lw_ensure_test_locale; return 0; }
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=900
  "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=900 --no-install-recommends "${missing[@]}"
  lw_ensure_test_locale
}

# The German locale the number-format tests run under (they skip without it).
lw_ensure_test_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" sh -c 'sed -i "s/^# *\(de_DE.UTF-8 UTF-8\)/\1/" /etc/locale.gen && locale-gen' \
    >/dev/null 2>&1 || echo "Could not generate de_DE.UTF-8; its tests will skip."
}

# The test tree keeps assertions on: RelWithDebInfo's optimisation without its
# NDEBUG, so every test run checks them. Configure output stays visible.
lw_build() {
  cmake -S "$LW_ROOT" -B "$LW_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g"
  cmake --build "$LW_BUILD" -j "$LW_JOBS"
}

# Every tracked C++ file as the repository's .clang-format wants it.
lw_format_check() {
  (cd "$LW_ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror)
}

# A second tree with assertions, AddressSanitizer (with leak checks) and UBSan,
# building only the unit test programs of LW_SAN_COMPONENTS; -O1 and line tables
# only (-g1, enough for the reports' stacks) keep it quick to build, ccache
# quicker the next time.
lw_build_sanitized() {
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$LW_ROOT" -B "$LW_SAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
    -DLW_SANITIZE=ON -DLW_WERROR=OFF "-DLW_UNIT_COMPONENTS=$LW_SAN_COMPONENTS" "${launcher[@]}"
  cmake --build "$LW_SAN_BUILD" -j "$LW_JOBS" --target unit_tests
}

# Runs the unit tests of each of LW_SAN_COMPONENTS that lw_build_sanitized
# built (only those, whatever else the tree holds); any report fails the test
# that made it. Stack frames on ASan's side stack also catch uses after return,
# and keep ASan from misreading the stack of a thread ended by pthread_cancel
# (the uploader's worker slots), which it otherwise reports as a fault of its own.
# The simulated camera's descriptor-limit test runs it at 64 descriptors, where
# UBSan's type check probes memory through a pipe it cannot open and reports a
# false fault.
LW_SAN_EXCLUDE='^CameraConnectionsTest\.ManyShortConnectionsUnderALowDescriptorLimit$'
lw_test_sanitized() {
  local status=0 component components
  IFS=';' read -ra components <<<"$LW_SAN_COMPONENTS"
  for component in "${components[@]}"; do
    [ -d "$LW_SAN_BUILD/$component" ] || continue
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ctest --test-dir "$LW_SAN_BUILD/$component" --output-on-failure -j "$LW_JOBS" -L unit \
      -E "$LW_SAN_EXCLUDE" --no-tests=ignore "$@" || status=1
  done
  return $status
}

lw_build_fuzzers() {
  CC=clang CXX=clang++ cmake -S "$LW_ROOT" -B "$LW_FUZZ_BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLW_FUZZ=ON
  cmake --build "$LW_FUZZ_BUILD" -j "$LW_JOBS" --target fuzzers
}

# Installs the device rule that opens the listed transmitters and cameras, and
# any still-image device, to the user at the seat (needs root).
lw_install_device_rule() {
  local rule="$LW_ROOT/standins/hightarn/udev/70-linkwright-devices.rules"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" install -Dm644 "$rule" /etc/udev/rules.d/70-linkwright-devices.rules
  if command -v udevadm >/dev/null && [ -d /run/udev ]; then
    "${sudo[@]}" udevadm control --reload
    "${sudo[@]}" udevadm trigger --subsystem-match=usb --action=change
  fi
  echo "Device rule installed: plug the camera or transmitter in again if it was attached."
}
