"""Debian systems of other releases and processors, kept for the Pythons this machine does
not have: sid's CPython 3.14 and 3.15, and arm64 systems whose programs run
through qemu-user (binfmt_misc). Each is made once with mmdebstrap from Debian's archive and
entered with chroot in a mount namespace of its own, so no mount outlives a command. For
building alone, the headers of a Python of another processor come from a root that holds
its package's files only (mmdebstrap's extract variant: seconds, and no emulation).

They are kept where the machine keeps such systems, /var/cache/tamselpython/roots (or where
TAMSEL_ROOTS says), as pbuilder keeps its chroots in /var/cache: every clone of the project
on the machine uses them, and removing that folder has them made anew from the archive
(sid's newest Pythons, say). Each is named for what it is made of, so a clone that asks for
other packages gets a system of its own.

Making and entering them needs root, mmdebstrap and Debian's archive; arm64 needs
binfmt_misc and qemu-user-static as well. Where one of those is missing, `Unavailable` says
which, in words fit for the one line a caller prints.
"""

import fcntl
import hashlib
import os
import shlex
import shutil
import subprocess
import threading
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
WHERE = Path(os.environ.get("TAMSEL_ROOTS", "/var/cache/tamselpython/roots"))
MIRROR = os.environ.get("DEBIAN_MIRROR", "http://deb.debian.org/debian")
# What the module's tests need in a root besides Python: nm and readelf, localedef.
TOOLS = ["binutils", "locales", "ca-certificates"]


def _pythons(*versions):
    return [f"python{v}{part}" for v in versions for part in ("", "-venv", "-dev")]


# name: (suite, Debian architecture, packages, mmdebstrap's variant)
SYSTEMS = {
    "sid-amd64": ("sid", "amd64", _pythons("3.14", "3.15") + TOOLS, "apt"),
    "bookworm-arm64": ("bookworm", "arm64", _pythons("3.11") + TOOLS, "apt"),
    "trixie-arm64": ("trixie", "arm64", _pythons("3.13") + TOOLS, "apt"),
    "sid-arm64": ("sid", "arm64", _pythons("3.14", "3.15") + TOOLS, "apt"),
    "bookworm-arm64-headers": ("bookworm", "arm64", ["libpython3.11-dev"], "extract"),
    "trixie-arm64-headers": ("trixie", "arm64", ["libpython3.13-dev"], "extract"),
    "sid-arm64-headers": ("sid", "arm64", ["libpython3.14-dev", "libpython3.15-dev"], "extract"),
}
# (CPython version, machine) -> the system whose headers a build of it takes
HEADERS = {
    ("3.14", "x86_64"): "sid-amd64",
    ("3.15", "x86_64"): "sid-amd64",
    ("3.11", "aarch64"): "bookworm-arm64-headers",
    ("3.13", "aarch64"): "trixie-arm64-headers",
    ("3.14", "aarch64"): "sid-arm64-headers",
    ("3.15", "aarch64"): "sid-arm64-headers",
}
# (CPython version, machine) -> the system that runs it
PYTHONS = {
    ("3.14", "x86_64"): "sid-amd64",
    ("3.15", "x86_64"): "sid-amd64",
    ("3.11", "aarch64"): "bookworm-arm64",
    ("3.13", "aarch64"): "trixie-arm64",
    ("3.14", "aarch64"): "sid-arm64",
    ("3.15", "aarch64"): "sid-arm64",
}
MACHINE = {"amd64": "x86_64", "arm64": "aarch64"}
COMPLETE = ".tamsel-root-complete"
BINFMT = Path("/proc/sys/fs/binfmt_misc")
# Threads that need emulation set it up one at a time (it may install packages).
_EMULATION = threading.Lock()


class Unavailable(Exception):
    """A system that cannot be had on this machine, and why."""


def _quiet(*args):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True)


def _setup(*packages):
    done = _quiet(ROOT / "packaging" / "setup.sh", "debian", *packages)
    if done.returncode != 0:
        raise Unavailable(f"could not install {' '.join(packages)}: {done.stderr.strip()}")


def _arm64_runs():
    """Whether arm64 programs run here, through qemu-user registered with binfmt_misc; mounts
    binfmt_misc and installs qemu-user-static where that is all that is missing."""
    if not (BINFMT / "status").exists():
        _quiet("mount", "binfmt_misc", "-t", "binfmt_misc", BINFMT)
    if not (BINFMT / "status").exists():
        raise Unavailable("binfmt_misc cannot be mounted here, so arm64 programs cannot run")
    if not (BINFMT / "qemu-aarch64").exists():
        _setup("qemu-user-static", "binfmt-support")
        _quiet("update-binfmts", "--enable", "qemu-aarch64")
    if not (BINFMT / "qemu-aarch64").exists():
        raise Unavailable("no qemu-aarch64 is registered with binfmt_misc")
    # mmdebstrap asks arch-test whether the processor's programs run here.
    _setup("arch-test")


def machine(name):
    return MACHINE[SYSTEMS[name][1]]


def ensure(name):
    """The root of system `name`, made first if need be; raises Unavailable."""
    suite, arch, packages, variant = SYSTEMS[name]
    if os.geteuid() != 0:
        raise Unavailable("making and entering Debian roots needs root")
    if arch != "amd64" and variant != "extract":
        with _EMULATION:
            _arm64_runs()
    made_of = hashlib.sha256(repr(SYSTEMS[name]).encode()).hexdigest()[:12]
    root = WHERE / f"{name}-{made_of}"
    WHERE.mkdir(parents=True, exist_ok=True)
    # One clone makes a system while the others that need it wait.
    with open(WHERE / f"{root.name}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (root / COMPLETE).exists():
            return root
        return _make(root, suite, arch, packages, variant)


def _make(root, suite, arch, packages, variant):
    if shutil.which("mmdebstrap") is None:
        _setup("mmdebstrap")
    shutil.rmtree(root, ignore_errors=True)
    # The roots trust the certificate authorities this machine adds locally, as a machine
    # behind a proxy that signs TLS itself must, for pip to reach PyPI.
    trust = ("mkdir -p $1/usr/local/share/ca-certificates && "
             "cp /usr/local/share/ca-certificates/*.crt $1/usr/local/share/ca-certificates/ 2>/dev/null; "
             "chroot $1 update-ca-certificates >/dev/null")
    hooks = [f"--customize-hook={trust}"] if variant != "extract" else []
    done = _quiet("mmdebstrap", f"--variant={variant}", f"--arch={arch}", '--aptopt=Acquire::Check-Valid-Until "false"',
                  f"--include={','.join(packages)}", *hooks, suite, root, MIRROR)
    if done.returncode != 0:
        shutil.rmtree(root, ignore_errors=True)
        last = (done.stderr.strip().splitlines() or ["no message"])[-1]
        raise Unavailable(f"mmdebstrap could not make {suite} {arch} from {MIRROR}: {last}")
    (root / COMPLETE).touch()
    return root


def run(root, command, binds=(), env=None, timeout=3600):
    """Runs the shell `command` in `root`, with each (host folder, folder inside, writable)
    of `binds` mounted; returns the CompletedProcess, output captured as text."""
    mounts = [f"mount --bind {shlex.quote(str(root))} {shlex.quote(str(root))}",
              f"mount -t proc proc {shlex.quote(str(root / 'proc'))}",
              f"mount --rbind /sys {shlex.quote(str(root / 'sys'))}",
              f"mount --rbind /dev {shlex.quote(str(root / 'dev'))}"]
    for host, inside, writable in binds:
        target = root / str(inside).lstrip("/")
        target.mkdir(parents=True, exist_ok=True)
        mounts.append(f"mount --bind {shlex.quote(str(host))} {shlex.quote(str(target))}")
        if not writable:
            mounts.append(f"mount -o remount,bind,ro {shlex.quote(str(target))}")
    shutil.copy2("/etc/resolv.conf", root / "etc" / "resolv.conf")
    store = "/etc/ssl/certs/ca-certificates.crt"
    variables = {"HOME": "/root", "LANG": "C.UTF-8", "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                 "PIP_CERT": store, "SSL_CERT_FILE": store, "PIP_DISABLE_PIP_VERSION_CHECK": "1",
                 "PYTHONDONTWRITEBYTECODE": "1", **(env or {})}
    inner = " ".join(shlex.quote(f"{k}={v}") for k, v in variables.items())
    script = " && ".join(mounts) + f" && exec chroot {shlex.quote(str(root))} /usr/bin/env -i {inner} sh -c {shlex.quote(command)}"
    return subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
                          capture_output=True, text=True, timeout=timeout)
