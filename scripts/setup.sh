# Shared by ./run and ./check: install missing Debian packages, then configure and build a preset.
# Sourced, not run: sets $root.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# ccache then keys its entries on paths below the checkout, so that a fresh clone elsewhere reuses what an earlier
# build of the same sources compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

install_missing_packages() {
  local missing=()
  while read -r name; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' || missing+=("$name")
  done <"$root/packages.txt"
  ((${#missing[@]} == 0)) && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# build_preset PRESET [TARGET...]: configure once, then build what is out of date.
build_preset() {
  local preset=$1
  shift
  local dir="$root/build/$preset"
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake --preset "$preset" -S "$root" >/dev/null || return 1
  fi
  cmake --build "$dir" ${1:+--target "$@"}
}
