#!/usr/bin/env bash
# Proves the README's two commands where a new user runs them: on minimal Debian 12 and 13
# systems (debootstrap's minbase) to which only make, git and CA certificates were added.
# The project is cloned into each as it is committed; `make demo` runs in both and
# `CI=true bash .ci/run` (the README's `make test`, then `make matrix`) in Debian 13. And the sdist, as users
# without a wheel meet it: on a Debian 13 with g++, cmake, python3-dev and python3-venv
# only, pip installs it and the module and tamsel convert the example. A table of times and
# disk ends the run; what each command printed is in build/fresh/RELEASE-*.log.
#
#   packaging/fresh.sh [RELEASE:STEPS ...]
#       default: bookworm:demo trixie:demo,test trixie:sdist
#
# Needs root (debootstrap, mounts, chroot) and Debian's archive. The mounts are made in a
# mount namespace of the script's own, so they go when it ends, however it ends; the
# minimal roots are kept as tarballs in build/fresh and unpacked anew for every run.
set -euo pipefail

project=$(cd "$(dirname "$0")/.." && pwd)
work=${FRESH_DIR:-$project/build/fresh}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
plans=("$@")
[ ${#plans[@]} -gt 0 ] || plans=(bookworm:demo trixie:demo,test trixie:sdist)

if [ "$(id -u)" != 0 ]; then
  echo "make fresh-test: making Debian roots and entering them (debootstrap, mount, chroot) needs root; nothing was done." >&2
  exit 1
fi

# Inside the namespace: one release, its steps, a line for the table on standard output.
if [ "${FRESH_INSIDE:-}" = 1 ]; then
  release=$1 steps=$2 root=$3
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # Behind a proxy that signs TLS itself, a machine trusts the proxy's authority, added
  # locally, and points pip at the system's store: the roots trust what this machine does.
  trust=()
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    store=/etc/ssl/certs/ca-certificates.crt
    trust=(PIP_CERT=$store SSL_CERT_FILE=$store REQUESTS_CA_BUNDLE=$store)
  fi
  in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true "${trust[@]}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$1"
  }
  timed() {  # timed NAME COMMAND: runs COMMAND in the root, logs it, prints its seconds
    local log=$work/$release-$1.log start=$SECONDS
    if in_root "$2" >"$log" 2>&1; then
      echo $((SECONDS - start))
    else
      echo "$release: $1 failed after $((SECONDS - start)) s; the end of $log:" >&2
      tail -n 30 "$log" >&2
      return 1
    fi
  }
  if [ "$steps" = sdist ]; then added="g++ cmake python3-dev python3-venv"; else added="make git ca-certificates"; fi
  # (The proxy's authority needs the store that ca-certificates makes.)
  [ ${#trust[@]} -eq 0 ] || [[ $added == *ca-certificates* ]] || added+=" ca-certificates"
  in_root "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $added" \
    >"$work/$release-prepare.log" 2>&1
  [ ${#trust[@]} -eq 0 ] || in_root update-ca-certificates >>"$work/$release-prepare.log" 2>&1
  base=$(du -sxm "$root" | cut -f1)
  row="$release ($(cat "$root/etc/debian_version")) + $added"
  if [ "$steps" = sdist ]; then
    cp "$work"/sdist/tamselpython-*.tar.gz "$root/root/"
    seconds=$(timed sdist 'cd /root && python3 -m venv venv && venv/bin/pip install -q tamselpython-*.tar.gz &&
      tar -xzf tamselpython-*.tar.gz --wildcards "*/examples/notes.org" && example=$(echo tamselpython-*/examples/notes.org) &&
      venv/bin/python -c "import sys, tamselpython; sys.stdout.write(tamselpython.parse_string(open(sys.argv[1]).read()))" $example >module.html &&
      venv/bin/tamsel $example >tamsel.html && cmp module.html tamsel.html && head -c 40 tamsel.html')
    grep -q "^<ul><li> Reading list for the spring" "$work/$release-sdist.log" || {
      echo "$release: the sdist's module did not convert the example" >&2; exit 1; }
    echo "$row | pip install of the sdist ${seconds} s, $(( $(du -sxm "$root" | cut -f1) - base )) MB"
    exit 0
  fi
  git clone -q "$project" "$root/root/tamselpython"
  if [[ ,$steps, == *,demo,* ]]; then
    seconds=$(timed demo "cd /root/tamselpython && make demo")
    grep -q "^<ul><li> Reading list for the spring" "$work/$release-demo.log" || {
      echo "$release: make demo did not print the example's fragment" >&2; exit 1; }
    row+=" | make demo ${seconds} s, $(( $(du -sxm "$root" | cut -f1) - base )) MB"
  fi
  if [[ ,$steps, == *,test,* ]]; then
    seconds=$(timed test "cd /root/tamselpython && bash .ci/run")
    row+=" | make test (CI=true bash .ci/run) ${seconds} s, $(( $(du -sxm "$root" | cut -f1) - base )) MB"
  fi
  echo "$row"
  exit 0
fi

# A minimal root of $1, unpacked from its tarball (made once with debootstrap) into $2.
fresh_root() {
  local release=$1 root=$2 tarball=$work/$1-minbase.tgz
  if [ ! -f "$tarball" ]; then
    echo "==> debootstrap $release (minbase), once; kept as $tarball" >&2
    rm -rf "$work/$release-debootstrap"
    debootstrap --variant=minbase "$release" "$work/$release-debootstrap" "$mirror" >"$work/$release-debootstrap.log" 2>&1
    tar -C "$work/$release-debootstrap" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
    rm -rf "$work/$release-debootstrap"
  fi
  remove_root "$root"
  mkdir -p "$root"
  tar -C "$root" -xzf "$tarball"
}

# Removes a root, but never one something is still mounted in.
remove_root() {
  if grep -qF " $1" /proc/mounts; then
    echo "fresh.sh: something is still mounted below $1; not removing it" >&2
    exit 1
  fi
  rm -rf "$1"
}

mkdir -p "$work"
command -v debootstrap >/dev/null || "$project/packaging/setup.sh" debian debootstrap
if [[ " ${plans[*]}" == *:sdist* ]]; then
  echo "==> the sdist, as make wheels builds it" >&2
  make -C "$project" -s venv deps
  "$project/.venv/bin/python" -m pip install -q "scikit-build-core>=0.11"
  "$project/.venv/bin/python" "$project/packaging/wheels.py" --sdist-only --out "$work/sdist" >/dev/null
fi
rows=() status=0
for plan in "${plans[@]}"; do
  release=${plan%%:*} steps=${plan#*:}
  root=$work/$release
  fresh_root "$release" "$root"
  echo "==> $release: $steps, from a fresh clone (logs: $work/$release-*.log)" >&2
  if row=$(FRESH_INSIDE=1 unshare --mount --propagation private "$0" "$release" "$steps" "$root"); then
    rows+=("$row")
  else
    rows+=("$release | FAILED") status=1
  fi
  remove_root "$root"
done
printf '%s\n' "${rows[@]}"
exit $status
