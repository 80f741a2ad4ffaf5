#!/usr/bin/env python3
"""Measures the benchmark ratios of ROWS (below) with their noise.

    scripts/bench-ratios.py [--build build/release] [--cpus 11-14] [--processes 7]
                            [--repetitions 5] [--only REGEX] [--rows-only] [--in-order]
                            [--markdown] [--table FILE]

Each row names a benchmark program, our benchmark, the peer's and the
target of ours / peer. For every process round, every program of the selected rows runs
once (the programs in turn, so that a change of the machine's speed meets all of them),
pinned with taskset when --cpus is given, with random interleaving and the repetitions
asked for, as a JSON report: every benchmark of the program, so that each ratio holds
whatever runs in between (--rows-only runs only the rows' benchmarks and their copies;
--in-order runs them in the order they are registered instead, to compare). In each process the ratio is the median of our repetitions
over the median of the peer's, and the A/A ratio is the median of ours over the median of
its identical copy ("copy:" and the name, which every program of ours runs beside it: see
Bench/BenchMain.h). The summary gives, per row, the median of the per-process ratios with
their range, beside the median and range of the A/A ratios, the range of the machine's
one-minute load as the row's program started and ended, and whether the median is at or
under the target.

Times: real time for benchmarks that measure it (their names end in /real_time or
/manual_time), CPU time of the main thread for the others, as Google Benchmark itself
reads them. The JSON reports are kept in <build>/bench-ratios/<date and time>/.
"""

import argparse
import datetime
import json
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COPY_PREFIX = "copy:"

# The ratios measured, one a line: the program, our benchmark, the peer's, the target of
# ours / peer ("-" for none) and the program's own flags, if any. The names are the run
# names Google Benchmark prints (with "/real_time" where the benchmark measures real time).
# --table reads lines of the same form from a file instead.
ROWS = """
Scripting/ScriptingBench             UpdateThroughBehaviourManager  UpdateInvokedThroughTheRuntime      2.0
MeshBindings/MeshBindingsBench       BM_BindingGetVertices          BM_MemcpyGetVertices                2.5
MeshBindings/MeshBindingsBench       BM_BindingSetVertices          BM_MemcpySetVertices                2.0
Animator/AnimatorBench               BM_Animator_Frame/real_time    BM_Animator_CurvesGlmTBB/real_time  1.2
LegacyAnimation/LegacyAnimationBench BM_LegacySample_FastPath       BM_LegacySample_GeneralPath         0.5
PhysicsCloth/PhysicsClothBench       BM_ClothStep_Talvo             BM_ClothStep_BulletSoftBody         1.2  --benchmark_min_time=0.5
Jobs/JobsBench                       BM_Dispatch_Talvo/real_time    BM_Dispatch_TBB/real_time           0.9
Jobs/JobsBench                       BM_Independent_Talvo/real_time BM_Independent_TBBParallelFor/real_time 1.0
Jobs/JobsBench                       BM_Independent_Talvo/real_time BM_Independent_PlainPool/real_time  0.9
Jobs/JobsBench                       BM_IndependentLoaded_Talvo/real_time BM_IndependentLoaded_TBB/real_time 1.5
Jobs/JobsBench                       BM_ForEach_Talvo/real_time     BM_ForEach_TBBParallelFor/real_time 1.2
Culling/CullingBench                 BM_NodeCull_Ours_Jobs/real_time BM_NodeCull_TBBParallelFor/real_time 1.0
Culling/CullingBench                 BM_NodeCull_Ours_OneThread     BM_NodeCull_PlainLoop               1.2
Physics2DStep/Physics2DStepBench     BM_Step2D_Talvo                BM_Step2D_Box2D                     1.15
Meshes/MeshesBench                   BM_DynamicChunkFrame_DynamicVBO BM_DynamicChunkFrame_MallocPerChunk 1.0
Math/MathBench                       BM_InverseFull_Talvo           BM_InverseFull_Eigen                1.3
Image/ImageBench                     Ours_Bilinear/0                Pixman_Bilinear/0                   1.3
AotRuntime/AotRuntimeBench           InvokeVoidThroughInvoker       InvokeVoidDirect                    2.0
"""


class Row:
    def __init__(self, program, ours, peer, target, flags):
        self.program = program
        self.ours = ours
        self.peer = peer
        self.target = target
        self.flags = flags
        self.ratios = []
        self.aa = []
        self.loads = []


def read_table(text, where):
    rows = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = line.split()
        if len(fields) < 4:
            sys.exit(f"{where}:{number}: want: program ours peer target [flags...]")
        try:
            target = None if fields[3] == "-" else float(fields[3])
        except ValueError:
            sys.exit(f"{where}:{number}: the target '{fields[3]}' is no number")
        rows.append(Row(fields[0], fields[1], fields[2], target, fields[4:]))
    return rows


def clock_of(name):
    parts = name.split("/")
    return "real_time" if "real_time" in parts or "manual_time" in parts else "cpu_time"


def run_program(executable, names, flags, cpus, repetitions, interleave, out_path):
    command = [executable, f"--benchmark_enable_random_interleaving={'true' if interleave else 'false'}",
               f"--benchmark_repetitions={repetitions}", f"--benchmark_out={out_path}",
               "--benchmark_out_format=json"] + flags
    if names:
        pattern = "^(" + re.escape(COPY_PREFIX) + ")?(" + "|".join(re.escape(n) for n in sorted(names)) + ")$"
        command.append(f"--benchmark_filter={pattern}")
    if cpus:
        command = ["taskset", "-c", cpus] + command
    # From the project root, where the documented commands run the programs.
    result = subprocess.run(command, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"bench-ratios: {' '.join(command)} failed ({result.returncode}):\n{result.stderr[-2000:]}")
    with open(out_path, encoding="utf-8") as report:
        data = json.load(report)
    times = {}
    for run in data["benchmarks"]:
        if run.get("run_type") != "iteration" or run.get("error_occurred"):
            continue
        name = run["run_name"]
        times.setdefault(name, []).append(float(run[clock_of(name)]))
    return times


def median_of(times, name, executable):
    if name not in times:
        sys.exit(f"bench-ratios: {executable} reported no run named '{name}' (names: {', '.join(sorted(times))})")
    return statistics.median(times[name])


def spread(values):
    return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"


def load_range(loads):
    return f"{min(loads):.0f}-{max(loads):.0f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--table", default="", help="a file of rows in place of the built-in ones (ROWS)")
    parser.add_argument("--cpus", default="", help="taskset's CPU list, e.g. 10-13")
    parser.add_argument("--processes", type=int, default=7)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--only", default="", help="rows whose program or benchmark names match")
    parser.add_argument("--rows-only", action="store_true", help="run only the rows' benchmarks and their copies")
    parser.add_argument("--in-order", action="store_true", help="no random interleaving")
    parser.add_argument("--markdown", action="store_true", help="the summary as a Markdown table")
    args = parser.parse_args()

    if args.table:
        with open(args.table, encoding="utf-8") as table:
            rows = read_table(table.read(), args.table)
    else:
        rows = read_table(ROWS, "ROWS")
    if args.only:
        selected = re.compile(args.only)
        rows = [r for r in rows if selected.search(r.program) or selected.search(r.ours) or selected.search(r.peer)]
    if not rows:
        sys.exit("bench-ratios: no rows selected")
    programs = []
    for row in rows:
        if row.program not in programs:
            programs.append(row.program)
    for program in programs:
        flags = {tuple(r.flags) for r in rows if r.program == program}
        if len(flags) > 1:
            sys.exit(f"bench-ratios: the rows of {program} ask for different flags")
        if not os.access(os.path.join(args.build, "Bench", program), os.X_OK):
            sys.exit(f"bench-ratios: no {program} in {args.build}/Bench (build it in the release preset first)")

    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    out_dir = os.path.join(args.build, "bench-ratios", stamp)
    os.makedirs(out_dir, exist_ok=True)
    for process in range(1, args.processes + 1):
        for program in programs:
            own = [r for r in rows if r.program == program]
            names = {r.ours for r in own} | {r.peer for r in own}
            executable = os.path.join(args.build, "Bench", program)
            out_path = os.path.join(out_dir, f"{program.replace('/', '_')}.{process}.json")
            # The machine's one-minute load as the program starts and as it ends: the load a
            # row ran under is part of its result on a shared machine.
            load_before = os.getloadavg()[0]
            times = run_program(executable, names if args.rows_only else None, list(own[0].flags), args.cpus,
                                args.repetitions, not args.in_order, out_path)
            load_after = os.getloadavg()[0]
            for row in own:
                row.loads += [load_before, load_after]
                ours = median_of(times, row.ours, executable)
                row.ratios.append(ours / median_of(times, row.peer, executable))
                row.aa.append(ours / median_of(times, COPY_PREFIX + row.ours, executable))
        print(f"process {process} of {args.processes} done", file=sys.stderr)

    order = "repetitions in registration order" if args.in_order else "interleaved repetitions"
    print(f"{args.processes} processes of {args.repetitions} {order}"
          f"{', taskset -c ' + args.cpus if args.cpus else ''}; reports in {out_dir}")
    if args.markdown:
        print("| program | ours ÷ peer | target | ratio, median (range) | A/A, median (range) | load | met |")
        print("|---|---|---|---|---|---|---|")
    for row in rows:
        median = statistics.median(row.ratios)
        target = "-" if row.target is None else f"{row.target:g}"
        met = "-" if row.target is None else ("yes" if median <= row.target else "no")
        if args.markdown:
            print(f"| {row.program} | `{row.ours}` ÷ `{row.peer}` | {target} | {spread(row.ratios)} | {spread(row.aa)} "
                  f"| {load_range(row.loads)} | {met} |")
        else:
            print(f"{row.program}: {row.ours} / {row.peer}: {spread(row.ratios)}, A/A {spread(row.aa)}, "
                  f"load {load_range(row.loads)}, target {target}, met {met}")
            print("    per process: " + " ".join(f"{r:.3f}" for r in row.ratios)
                  + " | A/A: " + " ".join(f"{a:.3f}" for a in row.aa))


if __name__ == "__main__":
    main()
