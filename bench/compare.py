"""Two builds of the module on the same text, timed in turns, so that a claim of speed never
rests on a figure that moved between two runs: each build runs in a fresh process per
round, best of several calls after a warm-up, the builds alternating round by round; the
medians of the rounds are compared.

    python bench/compare.py PYTHON_A PYTHON_B [--size 10] [--rounds 7] [--calls 9] [--kinds ...]

PYTHON_A and PYTHON_B are interpreters, each of whose environments holds a build of
tamselpython (they may be the same interpreter version or not). Prints, per corpus, both
medians in MB/s and B's time against A's; then the cost of one call on a tiny string, beside
"* a".upper() in the same process, the call it is held to.

Where both are the same version of Python, both builds are then also loaded into one
process and called in turns, a few calls each, round after round; the median of B's time
against A's in the same round is printed. On a machine whose speed differs from process to
process (a virtual machine shares its processor), this ratio moves far less than one of
medians taken in different processes.
"""

import argparse
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import corpus  # noqa: E402

# Run in each child: reads the text, warms up, prints the best of `calls` conversions.
CHILD = """
import sys, time, tamselpython
text = open(sys.argv[1], encoding="utf-8").read()
calls = int(sys.argv[2])
tamselpython.parse_string(text)
best = float("inf")
for _ in range(calls):
    start = time.perf_counter()
    tamselpython.parse_string(text)
    best = min(best, time.perf_counter() - start)
print(best)
"""


# Run in each child: one call on a tiny string and a builtin's call on it, in turns, each the
# best of its repeats, in ns.
CHILD_TINY = """
import timeit, tamselpython
ours = timeit.Timer("f(s)", globals={"f": tamselpython.parse_string, "s": "* a"})
upper = timeit.Timer("s.upper()", globals={"s": "* a"})
number, best_ours, best_upper = 200_000, float("inf"), float("inf")
for _ in range(9):
    best_ours = min(best_ours, ours.timeit(number))
    best_upper = min(best_upper, upper.timeit(number))
print(best_ours / number * 1e9, best_upper / number * 1e9)
"""


# Run in one process with both builds: each module's file, then the text's; prints, for each
# round, B's best time against A's.
CHILD_SAME = """
import importlib.util, sys, time
def load(path):
    spec = importlib.util.spec_from_file_location("tamselpython", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
a, b = load(sys.argv[1]), load(sys.argv[2])
text = open(sys.argv[3], encoding="utf-8").read()
rounds, calls = int(sys.argv[4]), int(sys.argv[5])
assert a.parse_string(text) == b.parse_string(text)
def best(module):
    fastest = float("inf")
    for _ in range(calls):
        start = time.perf_counter()
        module.parse_string(text)
        fastest = min(fastest, time.perf_counter() - start)
    return fastest
for _ in range(rounds):
    print(best(b) / best(a))
"""


def module_file(python):
    done = subprocess.run([python, "-c", "import sys, tamselpython; print(tamselpython.__file__, sys.version_info[:2])"],
                          capture_output=True, text=True, check=True)
    path, version = done.stdout.strip().split(" ", 1)
    return path, version


def same_process(a, b, paths, rounds):
    (file_a, version_a), (file_b, version_b) = module_file(a), module_file(b)
    if version_a != version_b:
        print("\n(the two builds are for different Pythons: no comparison in one process)")
        return
    print(f"\nin one process, the builds called in turns ({3 * rounds} rounds of 3 calls each, median of B / A)")
    for kind, path in paths.items():
        done = subprocess.run([a, "-c", CHILD_SAME, file_a, file_b, str(path), str(3 * rounds), "3"],
                              capture_output=True, text=True, check=True)
        ratios = [float(line) for line in done.stdout.split()]
        print(f"{kind:<10} {statistics.median(ratios):>11.2f}")


def tiny_call(python):
    done = subprocess.run([python, "-c", CHILD_TINY], capture_output=True, text=True, check=True)
    return tuple(map(float, done.stdout.split()))


def best_time(python, path, calls):
    done = subprocess.run([python, "-c", CHILD, str(path), str(calls)], capture_output=True, text=True, check=True)
    return float(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("a", help="the interpreter of build A (the reference)")
    parser.add_argument("b", help="the interpreter of build B")
    parser.add_argument("--size", type=float, default=10, help="MB of text per corpus")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--calls", type=int, default=9)
    parser.add_argument("--kinds", nargs="+", default=list(corpus.KINDS))
    args = parser.parse_args()
    print(f"A: {args.a}\nB: {args.b}\n{args.size:g} MB of ASCII text per corpus, {args.rounds} rounds in turns, "
          f"best of {args.calls} calls each\n")
    print(f"{'corpus':<10} {'A MB/s':>9} {'B MB/s':>9} {'B / A time':>11}")
    with tempfile.TemporaryDirectory() as folder:
        paths = {}
        for kind in args.kinds:
            path = paths[kind] = Path(folder) / f"{kind}.org"
            path.write_text(corpus.generate(kind, int(args.size * 1e6), ascii=True), encoding="utf-8")
            size = path.stat().st_size / 1e6
            times = {"a": [], "b": []}
            for _ in range(args.rounds):
                for build in ("a", "b"):
                    times[build].append(best_time(getattr(args, build), path, args.calls))
            a, b = statistics.median(times["a"]), statistics.median(times["b"])
            print(f"{kind:<10} {size / a:>9.0f} {size / b:>9.0f} {b / a:>11.2f}")
        same_process(args.a, args.b, paths, args.rounds)
    rounds = {"a": [], "b": []}
    for _ in range(args.rounds):
        for build in ("a", "b"):
            rounds[build].append(tiny_call(getattr(args, build)))
    print(f"\nparse_string('* a') in ns, beside '* a'.upper() in the same process ({args.rounds} rounds, medians)")
    print(f"{'build':<10} {'call':>9} {'upper()':>9} {'call / upper':>13}")
    for build in ("a", "b"):
        ours = statistics.median(r[0] for r in rounds[build])
        upper = statistics.median(r[1] for r in rounds[build])
        print(f"{build.upper():<10} {ours:>9.1f} {upper:>9.1f} {ours / upper:>13.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
