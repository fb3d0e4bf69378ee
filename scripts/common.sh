# Sourced by the other scripts: strict mode, the repository as working folder, and a way to fail with a reason.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

fail() {
    echo "error: $*" >&2
    exit 1
}

# step <what> <command>...: runs the command, and shows its output only when it fails.
step() {
    local what=$1 output
    shift
    echo "-- $what" >&2
    output=$("$@" 2>&1) || fail "$what failed:"$'\n'"$output"
}

# Installs those of the given Debian packages that are missing.
install_packages() {
    local package missing=() sudo=()
    command -v dpkg-query >/dev/null || fail "these scripts are for Debian; elsewhere use CMake directly"
    for package; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    if ((EUID != 0)); then
        command -v sudo >/dev/null || fail "installing ${missing[*]} needs root or sudo"
        sudo=(sudo)
    fi
    step "Updating the package lists" "${sudo[@]}" apt-get update
    step "Installing ${missing[*]}" "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}
