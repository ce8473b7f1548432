# Helpers shared by the project's scripts (sourced, not run).

# Installs the Debian packages among "$@" that are not installed yet
# (checked with dpkg), with one apt-get update before the first install.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo="sudo"
        else
            echo "error: not root and no sudo; install these first: ${missing[*]}" >&2
            return 1
        fi
    fi
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ZELM_JOBS caps the parallel jobs (builds and ctest); default: every core.
jobs_count() {
    if [ -n "${ZELM_JOBS:-}" ]; then
        echo "$ZELM_JOBS"
    else
        nproc 2>/dev/null || echo 2
    fi
}
