#!/usr/bin/env python3
"""What a shop's history costs the steps that touch users, log and reboot:
the sign-in, a block and a user save of app_bench (BM_SignIn, BM_Block,
BM_UserSave), each step in a fresh process, with each number of login
records and in each shape of the tables, the sizes and shapes in turn.

    history.py [options] [-- app_bench options]

runs the processes against the server of NUBORA_TEST_HOST and the rest
(tools/bench history starts one), keeps each process's result (JSON), its
standard error and the load average before it in the folder --out, and
prints one Markdown table: each step and shape, the median time at each
size with its range, the largest size's over the smallest's (time and peak
resident memory) against the target, and the rows the server read for the
step. A step that fails in a shape (a box, a wrong result) is reported
there with its message, and the other steps go on.

The status is 0 when every step ran at every size and met the target, 1
when one failed or missed it (--no-target judges no ratio; --tolerate SHAPE
reports the failures of that shape without failing the run), 2 on a
process that ended without a result or on wrong usage.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys

TARGET = 1.2
# name: (benchmark, time counter, what the table calls it, steps a process).
# A block takes a millisecond or two, within the scheduler's and the
# caches' reach of one another: a process blocks ten Vendedores in turn in
# its window and reports the mean, where one block alone gave its median
# 1.4 to 2.1 ms at the same size. The sign-in is a cashier's first of the
# day, and the user save's password hash outweighs such noise: once.
STEPS = {
    "signin": ("BM_SignIn", "signin_ms", "sign-in (Return to the first check)", 1),
    "block": ("BM_Block", "block_ms", "block (\"Bloquear usuario\", \"Aceptar\", listed; mean of 10)", 10),
    "save": ("BM_UserSave", "save_ms", "user save (\"Nuevo\", \"Aceptar Usuario\", listed)", 1),
}
SHAPES = {"nubora": "nubora's", "keyless": "key-less", "nubora1": "nubora's first", "nubora2": "nubora's second"}


def words(text):
    return [w for w in re.split(r"[\s,]+", text or "") if w]


def options(argv):
    env = os.environ.get
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--out", required=True, help="the folder of the results (made when missing)")
    p.add_argument("--program", action="append",
                   help="an app_bench binary; several run in the same turns (NUBORA_BENCH_PROGRAMS)")
    p.add_argument("--repetitions", type=int, default=int(env("NUBORA_BENCH_REPETITIONS") or 5))
    p.add_argument("--sizes", default=env("NUBORA_BENCH_HISTORY") or "1000 1000000",
                   help="numbers of login records (NUBORA_BENCH_HISTORY)")
    p.add_argument("--shapes", default=env("NUBORA_BENCH_SHAPES") or "nubora keyless",
                   help="shapes of the tables, tests/support/testdb.h (NUBORA_BENCH_SHAPES)")
    p.add_argument("--steps", default=env("NUBORA_BENCH_STEPS") or "signin block save",
                   help="of " + ", ".join(STEPS) + " (NUBORA_BENCH_STEPS)")
    p.add_argument("--catalog", type=int, default=1000, help="products (the steps read none)")
    p.add_argument("--no-target", action="store_true", help="judge no ratio (sizes too small to say)")
    p.add_argument("--tolerate", default="", help="shapes whose failed steps do not fail the run")
    p.add_argument("--timeout", type=int, default=600, help="seconds a process may take")
    p.add_argument("rest", nargs="*", help="options for app_bench, after --")
    o = p.parse_args(argv)
    o.programs = o.program or words(env("NUBORA_BENCH_PROGRAMS")) or ["build/bench/app_bench"]
    o.steps, o.shapes, o.tolerate = words(o.steps), words(o.shapes), words(o.tolerate)
    try:
        o.sizes = sorted({int(s) for s in words(o.sizes)})
    except ValueError:
        p.error(f"--sizes: not numbers of records: {o.sizes}")
    for step in o.steps:
        if step not in STEPS:
            p.error(f"--steps: no step '{step}' ({', '.join(STEPS)})")
    for shape in o.shapes:
        if shape not in SHAPES:
            p.error(f"--shapes: no shape '{shape}' ({', '.join(SHAPES)})")
    if o.repetitions < 1 or not o.sizes or not o.steps or not o.shapes:
        p.error("nothing to measure")
    return o


def measure(o):
    """Runs every process. Returns the results, (program, step, shape,
    size) -> a list of ("ok", counters) or ("failed", message); whether
    every process left a result; the load averages before them."""
    os.makedirs(o.out, exist_ok=True)
    turns = [(shape, size, step, p) for shape in o.shapes for size in o.sizes for step in o.steps
             for p in range(len(o.programs))]
    results, loads = {}, []
    complete = True
    done, total = 0, len(turns) * o.repetitions
    for r in range(1, o.repetitions + 1):
        # Every other repetition in the reverse order, so that no step, size
        # or shape always runs right after the same other one.
        for shape, size, step, p in (turns if r % 2 else list(reversed(turns))):
            done += 1
            name = f"{step}-{shape}-{size}-{p}-{r}"
            print(f"history: {done} of {total}: {step}, {shape} tables, {size:,} records, "
                  f"{o.programs[p]}, repetition {r}", file=sys.stderr, flush=True)
            with open("/proc/loadavg") as f:
                load = float(f.read().split()[0])
            loads.append(load)
            with open(os.path.join(o.out, name + ".load"), "w") as f:
                f.write(f"{load}\n")
            result = os.path.join(o.out, name + ".json")
            if os.path.exists(result):
                os.remove(result)
            env = dict(os.environ, NUBORA_TEST_SHAPE=shape, NUBORA_BENCH_HISTORY=str(size),
                       NUBORA_BENCH_ITERATIONS=str(STEPS[step][3]), NUBORA_BENCH_ROWS=str(o.catalog),
                       NUBORA_BENCH_KEEP="1")
            env.setdefault("QT_QPA_PLATFORM", "offscreen")
            command = [o.programs[p], f"--benchmark_filter=^{STEPS[step][0]}/log_rows:{size}/",
                       "--benchmark_repetitions=1", f"--benchmark_out={result}",
                       "--benchmark_out_format=json"] + o.rest
            with open(os.path.join(o.out, name + ".err"), "w") as err:
                try:
                    status = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=err,
                                            timeout=o.timeout).returncode
                except subprocess.TimeoutExpired:
                    status = f"no end within {o.timeout} s"
                except OSError as e:
                    status = f"not started: {e}"
            outcome = read_result(result, status, os.path.join(o.out, name + ".err"))
            if outcome is None:
                complete = False
                outcome = ("failed", f"the process ended without a result ({describe(status)}; "
                                     f"{name}.err)")
            results.setdefault((p, step, shape, size), []).append(outcome)
            if outcome[0] == "failed":
                print(f"history: {step}, {shape} tables, {size:,} records: {outcome[1]}", file=sys.stderr,
                      flush=True)
    return results, complete, loads


def describe(status):
    if isinstance(status, str):
        return status
    return f"signal {-status}" if status < 0 else f"status {status}"


def read_result(path, status, err):
    """("ok", counters), ("failed", message), or None without a result."""
    try:
        with open(path) as f:
            benchmarks = json.load(f)["benchmarks"]
    except (OSError, ValueError, KeyError):
        return None
    if not benchmarks:
        return None
    b = benchmarks[0]
    if b.get("error_occurred"):
        return ("failed", b.get("error_message", "failed"))
    if status != 0:
        with open(err) as f:
            last = [line.strip() for line in f if line.strip()]
        return ("failed", last[-1] if last else describe(status))
    return ("ok", b)


class Spread:
    def __init__(self, values):
        self.n = len(values)
        self.median = statistics.median(values)
        self.low, self.high = min(values), max(values)

    def text(self, unit, digits):
        m = f"{self.median:,.{digits}f}"
        if self.n < 2:
            return m + unit
        return f"{m}{unit} ({self.low:,.{digits}f}–{self.high:,.{digits}f})"


def table(o, results, loads, out):
    """Prints the table; True when every step ran and met the target (the
    tolerated shapes' failures aside)."""
    if loads:
        print(f"Load average (1 min) before each process: {min(loads):.1f} to {max(loads):.1f}, "
              f"median {statistics.median(loads):.1f}, on {os.cpu_count()} processors. " +
              (f"Medians of {o.repetitions} processes a cell, their range in brackets.\n" if o.repetitions > 1
               else "One process a cell.\n"), file=out)
    several = len(o.programs) > 1
    small, large = o.sizes[0], o.sizes[-1]
    head = ["step", "tables"] + (["program"] if several else [])
    head += [f"{size:,} records" for size in o.sizes]
    head += [f"{large:,} over {small:,}: time", "peak resident memory", f"≤ {TARGET}x both",
             "rows the server read"]
    print("| " + " | ".join(head) + " |", file=out)
    print("|" + "---|" * (2 + several) + "---:|" * (len(o.sizes) + 2) + "---|---:|", file=out)
    good = True
    for step in o.steps:
        benchmark, counter, what, _ = STEPS[step]
        for shape in o.shapes:
            for p in range(len(o.programs)):
                cells = [what, SHAPES[shape]] + ([o.programs[p]] if several else [])
                medians, peaks, rows, failures = {}, {}, {}, []
                for size in o.sizes:
                    runs = results.get((p, step, shape, size), [])
                    ok = [c for kind, c in runs if kind == "ok"]
                    failed = [m for kind, m in runs if kind == "failed"]
                    if failed:
                        failures.append(failed)
                    if ok:
                        t = Spread([c[counter] for c in ok])
                        medians[size] = t.median
                        peaks[size] = statistics.median(c["peak_rss_mb"] for c in ok)
                        rows[size] = statistics.median(c["server_rows_read"] for c in ok)
                        cell = t.text(" ms", 0 if t.median >= 100 else 1)
                        if failed:
                            cell += f"; **{len(failed)} of {len(runs)} failed**: {failed[0]}"
                    else:
                        cell = f"**failed** ({len(failed)} of {len(runs)}): {failed[0]}" if failed else "—"
                    cells.append(cell.replace("|", "\\|"))
                tolerated = shape in o.tolerate
                if failures and not tolerated:
                    good = False
                if small in medians and large in medians and small != large:
                    time_ratio = medians[large] / medians[small]
                    memory_ratio = peaks[large] / peaks[small]
                    met = time_ratio <= TARGET and memory_ratio <= TARGET
                    cells += [f"{time_ratio:.2f}x",
                              f"{memory_ratio:.2f}x ({peaks[small]:.1f} / {peaks[large]:.1f} MB)",
                              "—" if o.no_target else ("yes" if met else "**no**")]
                    if not met and not o.no_target and not tolerated:
                        good = False
                else:
                    cells += ["—", "—", "—"]
                cells.append(" / ".join(f"{rows[s]:,.0f}" if s in rows else "—" for s in o.sizes))
                print("| " + " | ".join(cells) + " |", file=out)
    return good


def main(argv):
    o = options(argv)
    results, complete, loads = measure(o)
    with open(os.path.join(o.out, "history.md"), "w") as saved:
        for out in (sys.stdout, saved):
            good = table(o, results, loads, out)
    if not complete:
        return 2
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
