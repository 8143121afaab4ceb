# Shared by run.sh and test.sh: installing missing Debian packages and configuring build
# folders. Sourced, not run; expects to be in the repository root.

# Installs the packages of scripts/packages.txt that are missing. Root uses apt-get directly,
# other users go through sudo; without either, it names what is missing and stops.
install_missing_packages() {
  local wanted missing=() package
  wanted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' scripts/packages.txt)
  if ! command -v dpkg-query >/dev/null; then
    echo "Not a Debian system: make sure these are installed:" $wanted >&2
    return 0
  fi
  for package in $wanted; do
    if [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null) != ii* ]]; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi

  local sudo=()
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing missing Debian packages: ${missing[*]}"
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y --no-upgrade --no-install-recommends \
    -o DPkg::Lock::Timeout=600 install "${missing[@]}"
}

# configure_build_dir DIR -DNAME=VALUE...
# Configures DIR with Ninja when it is not configured yet, or again when one of the given
# -D values differs from the cached one; otherwise leaves it alone, so reruns stay fast.
# The compiler comes from the CXX environment variable, which CMake reads on the first run only.
configure_build_dir() {
  local dir=$1 option name value
  shift
  if [[ -f $dir/CMakeCache.txt && -f $dir/build.ninja ]]; then
    for option in "$@"; do
      name=${option#-D}
      name=${name%%=*}
      value=${option#*=}
      if ! grep -qxF -e "$name:BOOL=$value" -e "$name:STRING=$value" -e "$name:UNINITIALIZED=$value" \
          "$dir/CMakeCache.txt"; then
        cmake -S . -B "$dir" "$@"
        return
      fi
    done
    return 0
  fi
  cmake -S . -B "$dir" -G Ninja "$@"
}
