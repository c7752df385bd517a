#!/usr/bin/env bash
# The set-up steps of `make demo` and `make test`: what a fresh Debian machine lacks is
# installed here, and only that.
#
#   packaging/setup.sh debian PACKAGE...   the Debian packages of the list that are missing
#   packaging/setup.sh clang-runtime       clang's sanitizer and fuzzer runtime, for the clang
#                                          this machine's release has
#   packaging/setup.sh editors             Neovim and Emacs with eglot, the language server's
#                                          clients (eglot is Emacs's own from Emacs 29)
#   packaging/setup.sh venv DIR [PYTHON]   the environment DIR made with PYTHON (a command
#                                          name, a path, or a name pyenv knows); without
#                                          PYTHON an existing DIR is kept, else python3
set -euo pipefail

say() { printf '%s\n' "$*" >&2; }

# Installs the packages of "$@" that are not installed: as root with apt-get, otherwise
# through sudo; without sudo it names them and stops.
debian() {
  local missing=() package sudo= installed
  # One query for the whole list: a step run again with nothing missing costs milliseconds.
  # dpkg-query fails when it knows a package of the list not at all, as on a fresh system.
  installed=" $({ dpkg-query -W -f='${db:Status-Status}:${Package} ' "$@" 2>/dev/null || true; } |
    tr ' ' '\n' | sed -n 's/^installed://p' | tr '\n' ' ')"
  for package in "$@"; do
    [[ "$installed" == *" $package "* ]] || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null; then
      say "Debian packages missing: ${missing[*]}. Installing them needs root: apt-get install ${missing[*]}"
      exit 1
    fi
    sudo=sudo
  fi
  say "==> installing Debian packages: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The runtime libraries of clang's sanitizers and of libFuzzer are packaged per clang
# release (libclang-rt-14-dev on Debian 12, libclang-rt-19-dev on Debian 13): the name is
# read off the clang this machine has.
clang_runtime() {
  debian clang
  local major
  major=$(clang -dumpversion | cut -d. -f1)
  debian "libclang-rt-$major-dev"
}

# Neovim and Emacs, and eglot where this release's Emacs lacks it (Emacs 28, Debian 12).
editors() {
  debian neovim emacs-nox
  if [ "$(emacs --batch --eval '(princ emacs-major-version)' 2>/dev/null)" -lt 29 ]; then
    debian elpa-eglot
  fi
}

# Runs "$1" and prints the interpreter it really is (sys.executable), or fails.
executable_of() {
  "$@" -c 'import sys; print(sys.executable)' 2>/dev/null
}

# The interpreter that the name $1 stands for: a path, a command on the PATH that runs, or
# a command that one of pyenv's versions holds though it is not the active one (pyenv's
# shim for python3.12 fails while 3.11 is the global version).
interpreter() {
  local name=$1 version
  if executable_of "$name"; then return 0; fi
  if command -v pyenv >/dev/null; then
    version=$(pyenv whence "$name" 2>/dev/null | tail -n 1)
    if [ -n "$version" ] && executable_of env PYENV_VERSION="$version" pyenv exec "$name"; then return 0; fi
  fi
  return 1
}

# Debian splits its Pythons: the venv module (ensurepip) and the headers that building the
# module needs come in packages of their own, named for the version.
debian_python_parts() {
  local python=$1 version
  case "$python" in /usr/bin/*) ;; *) return 0 ;; esac
  version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  debian "python$version-venv" "python$version-dev"
}

venv() {
  local dir=$1 name=${2:-} python want
  if [ -z "$name" ] && [ -x "$dir/bin/python" ] && [ -f "$dir/made-with" ]; then
    return 0
  fi
  name=${name:-python3}
  if ! python=$(interpreter "$name"); then
    if [ "$name" = python3 ]; then
      debian python3 python3-venv python3-dev
      python=$(interpreter python3)
    else
      say "make: no interpreter named '$name' here (not on the PATH, nor among pyenv's versions)"
      exit 1
    fi
  fi
  debian_python_parts "$python"
  want="$python $("$python" -c 'import sys; print(sys.version.split()[0])')"
  if [ -x "$dir/bin/python" ] && [ "$(cat "$dir/made-with" 2>/dev/null)" = "$want" ]; then
    return 0
  fi
  say "==> making $dir with $want"
  rm -rf "$dir"
  "$python" -m venv "$dir"
  "$dir/bin/python" -m pip install -q --upgrade pip
  echo "$want" >"$dir/made-with"
}

case "${1:-}" in
  debian) shift; debian "$@" ;;
  clang-runtime) clang_runtime ;;
  editors) editors ;;
  venv) shift; venv "$@" ;;
  *) say "usage: $0 debian PACKAGE... | clang-runtime | editors | venv DIR [PYTHON]"; exit 2 ;;
esac
