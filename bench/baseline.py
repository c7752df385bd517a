"""The module as an earlier commit builds it, in an environment of its own, for compare.py to
time against this build on the same text in the same run: a speed claim then rests on no
figure measured at another time, on a machine whose floor moves from run to run.

    python bench/baseline.py COMMIT

Prints the interpreter of that environment. It is made with the interpreter this runs
under, in build/baseline/COMMIT, from the commit's files (git archive), and kept: a second
run only prints its path.
"""

import shutil
import subprocess
import sys
from pathlib import Path

PROJECT = Path(__file__).resolve().parent.parent


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    commit = subprocess.run(["git", "rev-parse", "--verify", sys.argv[1] + "^{commit}"], cwd=PROJECT,
                            capture_output=True, text=True)
    if commit.returncode != 0:
        sys.exit(f"bench/baseline.py: {sys.argv[1]} is no commit of this clone (a shallow clone has no history)")
    sha = commit.stdout.strip()
    folder = PROJECT / "build" / "baseline" / sha
    python = folder / "venv" / "bin" / "python"
    if not (folder / "installed").exists():
        shutil.rmtree(folder, ignore_errors=True)
        source = folder / "src"
        source.mkdir(parents=True)
        archive = subprocess.Popen(["git", "archive", "--format=tar", sha], cwd=PROJECT, stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", str(source)], stdin=archive.stdout, check=True)
        if archive.wait() != 0:
            sys.exit(f"bench/baseline.py: git archive {sha} failed")
        # The same interpreter this build was made for, not the environment's copy of it.
        base = getattr(sys, "_base_executable", sys.executable)
        subprocess.run([base, "-m", "venv", str(folder / "venv")], check=True)
        print(f"==> the module as {sys.argv[1]} builds it, for the comparison", file=sys.stderr)
        subprocess.run([str(python), "-m", "pip", "install", "-q", str(source),
                        f"--config-settings=build-dir={folder / 'build'}"], check=True)
        (folder / "installed").touch()
    print(python)
    return 0


if __name__ == "__main__":
    sys.exit(main())
