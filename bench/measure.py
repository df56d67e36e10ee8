#!/usr/bin/env python3
"""Runs glimra_bench in rounds and prints each goal against what was measured.

Usage: measure.py GLIMRA_BENCH ROUNDS_DIR [Google Benchmark options]

Each round runs the benchmarks that goals compare, group by group, and writes Google Benchmark's
JSON ("<round>-<group>.json") into ROUNDS_DIR. A goal's value is worked out within each round, from
benchmarks run close together in time, and the median over the rounds is judged: this machine's
speed drifts by a quarter over seconds, which moves a round's benchmarks alike but would skew
medians taken over the whole run. The memory figures do not drift and are taken in the first round.

Exits 1 when a goal is missed by more than the noise of the measurement itself (twice the
relative spread of its value over the rounds, at least MIN_MARGIN), 0 otherwise.
"""
import collections
import json
import pathlib
import re
import shutil
import statistics
import subprocess
import sys

# Medians of repeated runs on a shared 2-core machine moved by up to this much between runs.
MIN_MARGIN = 0.05

# (what, how it is measured, goal). Measures: ("ratio", a, b) is a's CPU time over b's;
# ("extra_us", a, b) is a's CPU time minus b's in microseconds; ("ns", a) is a's CPU time;
# ("counter", a, name) is a counter of a.
GOALS = [
    ("cheer, core, 1 stream (x bare parse)", ("ratio", "BM_CheerToWaiters/1", "BM_CheerBareParse"), 1.15),
    ("users by id, 1 user (us beyond parse)", ("extra_us", "BM_UsersById/1", "BM_UsersBareParse/1"), 3.0),
    ("users by id, 100 users (us beyond parse)", ("extra_us", "BM_UsersById/100", "BM_UsersBareParse/100"), 20.0),
    ("notification at 1000/s (x at 10/s)", ("ratio", "BM_NotificationAtRate/1000", "BM_NotificationAtRate/10"), 1.15),
    ("ids kept after a burst of 100000 (bytes)", ("counter", "BM_NotificationBurstMemory/iterations:1", "bytes_kept"), 1 << 20),
    ("bytes per buffered cheer, 64 unread streams", ("counter", "BM_UnreadStreamsMemory/iterations:1", "bytes_per_buffered_event"), 256),
    ("growth after the streams are full (bytes)", ("counter", "BM_UnreadStreamsMemory/iterations:1", "growth_after_full"), 65536),
]

# Informational: allocations per operation on the event and REST paths.
ALLOCATIONS = ["BM_CheerToWaiters/1", "BM_UsersById/1"]

NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(folder):
    """Each round's median CPU time (ns) and counters of each benchmark; benchmarks measured only
    in the first round are lent to the others."""
    files = collections.defaultdict(list)
    for path in pathlib.Path(folder).glob("*-*.json"):
        files[int(path.name.split("-")[0])].append(path)
    rounds = [load_round(files[number]) for number in sorted(files)]
    for later in rounds[1:]:
        for name, entry in rounds[0].items():
            later.setdefault(name, entry)
    return rounds


def load_round(paths):
    runs = []
    for path in paths:
        with open(path) as f:
            runs += json.load(f)["benchmarks"]
    results = {}
    for run in runs:
        # A benchmark that fixes its own repetitions is named with them; its goal is not.
        name = re.sub(r"/repeats:\d+$", "", run["run_name"])
        kind = run.get("aggregate_name", "median" if run.get("run_type") == "iteration" else None)
        entry = results.setdefault(name, {"counters": {}})
        if kind == "median" or (kind is not None and "cpu_ns" not in entry):
            entry["cpu_ns"] = run["cpu_time"] * NS_PER_UNIT[run["time_unit"]]
            entry["counters"] = {k: v for k, v in run.items() if isinstance(v, (int, float))}
        if run.get("error_occurred"):
            entry["error"] = run.get("error_message", "failed")
    return results


def measure(results, how):
    kind, first = how[0], results[how[1]]
    for name in how[1:3]:
        if name in results and "error" in results[name]:
            raise RuntimeError(f"{name}: {results[name]['error']}")
    if kind == "ratio":
        return first["cpu_ns"] / results[how[2]]["cpu_ns"]
    if kind == "extra_us":
        return (first["cpu_ns"] - results[how[2]]["cpu_ns"]) / 1e3
    if kind == "ns":
        return first["cpu_ns"]
    # Fewer than one allocation per hundred operations is warm-up, not the path itself.
    return round(first["counters"][how[2]], 2)


def over_rounds(rounds, how):
    """The median of a goal's value over the rounds, and its relative spread."""
    values = [measure(results, how) for results in rounds]
    middle = statistics.median(values)
    if len(values) < 2 or middle == 0:
        return middle, 0.0
    return middle, statistics.stdev(values) / abs(middle)


ROUNDS = 8
GROUPS = ["Cheer", "Users", "NotificationAtRate"]
MEMORY_GROUP = "Memory"


def run_rounds(bench, folder, options):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for round_number in range(1, ROUNDS + 1):
        print(f"Round {round_number} of {ROUNDS} (Google Benchmark's output in {folder}/)", flush=True)
        groups = GROUPS + ([MEMORY_GROUP] if round_number == 1 else [])
        for group in groups:
            out = folder / f"{round_number}-{group}"
            with open(out.with_suffix(".txt"), "w") as log:
                subprocess.run([bench, f"--benchmark_filter={group}", "--benchmark_repetitions=3",
                                "--benchmark_min_time=0.2", "--benchmark_enable_random_interleaving=true",
                                "--benchmark_report_aggregates_only=true", f"--benchmark_out={out}.json",
                                "--benchmark_out_format=json", *options],
                               stdout=log, stderr=subprocess.STDOUT, check=True)


def main():
    folder = pathlib.Path(sys.argv[2])
    run_rounds(sys.argv[1], folder, sys.argv[3:])
    rounds = load(folder)
    missed = 0
    print(f"{'goal':<48} {'measured':>12} {'goal':>10}  verdict ({len(rounds)} rounds)")
    for what, how, goal in GOALS:
        try:
            value, spread = over_rounds(rounds, how)
        except (KeyError, RuntimeError) as error:
            print(f"{what:<48} {'-':>12} {goal:>10g}  not measured ({error})")
            missed += 1
            continue
        margin = max(MIN_MARGIN, 2 * spread)
        allowed = goal * (1 + margin) if goal else goal
        verdict = "met" if value <= goal else ("within noise" if value <= allowed else "MISSED")
        missed += verdict == "MISSED"
        print(f"{what:<48} {value:>12.3f} {goal:>10g}  {verdict}")
    for name in ALLOCATIONS:
        if name in rounds[0]:
            print(f"{'allocations per op, ' + name:<48} {rounds[0][name]['counters'].get('allocs_per_op', 0):>12.1f}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
