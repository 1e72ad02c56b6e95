#!/usr/bin/env python3
"""Turns the benchmark's JSON output into docs/performance.md and the data its two plots are drawn from.

    performance.py RESULTS.json DATA_DIR DOCS_DIR
"""
import json
import re
import sys
from pathlib import Path

BLOCK, RATE = 512, 48000.0
SCENARIOS = ["idle", "default-1-note", "default-8-notes", "densest"]


# Measured once, not by this script: the cost of making every instruction set give the same bits.
SAME_BITS = [
    "",
    "## What the same bits on every machine cost",
    "",
    "Every instruction set computes each sample with the same operations in the same order: no fused",
    "multiply-add (AVX2 and AVX-512 had fused the bubble lanes' products and sums, and the sine's",
    "polynomial), each sample's bubble sums kept in sixteen places and added in one order whatever the lane",
    "count, subnormals flushed in code. Against d78139d, the commit before, both built the same way and run",
    "alternately in one sitting (AMD EPYC with AVX-512, 2027-01-04), the whole processor forced onto each",
    "instruction set, µs per block, the better of three runs (a shared machine: a few percent is noise):",
    "",
    "| instruction set | scenario | d78139d | now | change |",
    "|---|---|---:|---:|---:|",
    "| AVX3 | idle | 0.18 | 0.18 | +0 % |",
    "| AVX3 | default-1-note | 5.79 | 4.59 | -21 % |",
    "| AVX3 | default-8-notes | 44.73 | 35.00 | -22 % |",
    "| AVX3 | densest | 147.38 | 153.21 | +4 % |",
    "| AVX2 | idle | 0.18 | 0.18 | +0 % |",
    "| AVX2 | default-1-note | 5.83 | 5.24 | -10 % |",
    "| AVX2 | default-8-notes | 45.38 | 40.90 | -10 % |",
    "| AVX2 | densest | 245.58 | 258.66 | +5 % |",
    "| SSE4 | idle | 0.18 | 0.18 | +1 % |",
    "| SSE4 | default-1-note | 7.87 | 7.47 | -5 % |",
    "| SSE4 | default-8-notes | 61.76 | 58.09 | -6 % |",
    "| SSE4 | densest | 554.80 | 477.26 | -14 % |",
    "| SSSE3 | idle | 0.18 | 0.18 | +1 % |",
    "| SSSE3 | default-1-note | 9.43 | 8.69 | -8 % |",
    "| SSSE3 | default-8-notes | 74.08 | 68.05 | -8 % |",
    "| SSSE3 | densest | 796.46 | 767.92 | -4 % |",
    "| SCALAR | idle | 0.18 | 0.18 | -1 % |",
    "| SCALAR | default-1-note | 17.99 | 17.55 | -2 % |",
    "| SCALAR | default-8-notes | 142.33 | 139.25 | -2 % |",
    "| SCALAR | densest | 2346.25 | 2458.37 | +5 % |",
    "",
    "Ordinary playing costs less than before on every instruction set, a fifth less on AVX-512 and a tenth",
    "on AVX2; the densest stream costs a twentieth more on AVX-512 and AVX2 (a seventh less on SSE4). What",
    "took the time, in `perf` profiles of the processor (one default note: the bubble render 43 %, the",
    "voice's own loop 38 %, the Gaussians 13 % on AVX-512; the densest: the bubble render 79 %), and what",
    "answered it, every change keeping each sample's bits:",
    "",
    "- A bubble sounding alone in its group (one note has about one at a time) ran its lanes' whole vector",
    "  for one lane, a sample's work waiting on the last through the phase: it now steps one sample at a",
    "  time on its own and takes its sines a vector of samples at a time.",
    "- Each sample's sixteen places were cleared first and summed one sample at a time: the first groups",
    "  of a run now start them from 0, two groups of a share add in registers, and the places are summed",
    "  sixteen, eight or four samples at a time by shuffles, the same additions in the same order.",
    "- The flushes of the output stage compiled to branches on the float (the compiler keeps a",
    "  conditional product): they work on the bits now and become vector code.",
    "- The draws jumped ahead for the Gaussians took a third of the voice's loop in scalar 64-bit",
    "  products: they are made in the Gaussians' own pass (AVX-512's 64-bit products, the plain loop",
    "  elsewhere), and the vector cosine runs each lane's one polynomial instead of both.",
    "- The end test, the fade-in and the age count run only in the runs that need them (no sounding lane",
    "  can end within a run when its amplitude clears the threshold by a thousandth after the run's decay).",
    "",
    "What bounds the densest stream is the number of vector operations a bubble-sample takes, whatever",
    "their kind: this CPU issues two 512-bit products and two 512-bit additions a cycle (measured: a",
    "product every 0.111 ns on either width at 4.46 GHz), and the render runs at about 0.1 ns an",
    "operation. A 16-lane group's sample takes 34: 21 for the sine (its reduction to a half-turn 10),",
    "then the amplitude, the decay, the glide's addition and cap, the phase step's product and quotient,",
    "the wrap's test and subtraction, the two pan products and the two sums. Removed one at a time,",
    "each takes its share: without the half-turn reduction a bubble-sample costs 30 % less, without the",
    "glide (which takes the phase step's product and quotient with it) 19 %, without the quotient alone",
    "9 %. Running the recurrences and the sines in two passes, to shorten what waits on what, cost more",
    "than it saved. The floor above is that sine, its products and the sums alone: on AVX2 it is more",
    "than 0.02 of the straightforward form by itself, before the recurrences, the Gaussians and the",
    "voice's loop; on AVX-512 the render of full groups over the same bubble-samples and the Gaussians'",
    "runs come to about 0.02 before the voice's loop, the bubble starts and the groups that sound",
    "partly filled. A cheaper sine (one reduction by a subtraction of pi and an odd polynomial of degree",
    "eleven: 14 operations, 19 % less a bubble-sample on AVX-512 and on AVX2) would change the last bits",
    "of every take and raise the sine's error from 1.3e-7 to 7.9e-7, and still leave both above 0.02.",
    "The take's own arithmetic (levelling, the limiter's taps, fades) and the renderer's loudness meter",
    "cost nothing a block sees: they run offline, once per take.",
]


# Measured by bench/web, not by this script: the page's engine beside the native library.
THE_PAGE = [
    "",
    "## The page in WebAssembly",
    "",
    "What the page's engine costs beside the native C library, in one run of `bench/web` (2027-01-04, AMD",
    "EPYC with AVX-512, Debian 12: Chromium 156 headless on the page's thread, node 20; the native library",
    "on its best instruction set, AVX-512): eight held notes, µs per 512-frame block (10,667 µs is real time",
    "at 48 kHz), and the ratio to the native library.",
    "",
    "| scenario | native library µs | Chromium SIMD µs | ratio | Chromium without SIMD µs | ratio | node SIMD µs | ratio | node without SIMD µs | ratio |",
    "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    "| densest | 186.6 | 787.2 | 4.22 | 4892.5 | 26.22 | 717.5 | 3.85 | 5197.2 | 27.85 |",
    "| default-8-notes | 42.3 | 178.6 | 4.22 | 270.1 | 6.39 | 196.9 | 4.66 | 279.0 | 6.60 |",
    "",
    "The SIMD build plays the densest scenario at 13 times real time in Chromium; the build without SIMD, at",
    "about twice real time, is for browsers that lack it. The Gaussian lanes run on Highway's generic 128-bit",
    "target in both (Highway 1.0.3 has no double lanes on WebAssembly).",
]


def cpu_description():
    model, flags = "unknown", set()
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            key, _, value = line.partition(":")
            if key.strip() == "model name" and model == "unknown":
                model = value.strip()
            elif key.strip() == "flags" and not flags:
                flags = set(value.split())
    except OSError:
        pass
    units = [f for f in ("sse4_2", "avx", "avx2", "fma", "avx512f", "avx512bw", "avx512dq", "avx512vl")
             if f in flags]
    return model, units


def main(results_path, data_dir, docs_dir):
    results = json.loads(Path(results_path).read_text())
    runs = {}

    for run in results["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration":
            continue
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run.get("time_unit", "ns")]
        runs[run["name"]] = {"seconds": run["cpu_time"] * scale, "bubbles": run.get("bubbles", 0.0),
                             "label": run.get("label", "")}

    def sweep(kind):
        rows = []
        for name, run in runs.items():
            m = re.fullmatch(r"sweep/processor/" + kind + r"-(\d+)", name)
            direct = runs.get(name.replace("/processor/", "/direct/"))
            if m and direct:
                rows.append((int(m.group(1)), run, direct))
        return sorted(rows, key=lambda r: r[0])

    data = Path(data_dir)
    data.mkdir(parents=True, exist_ok=True)

    with open(data / "bubbles.dat", "w") as f:
        f.write("# cap  sounding bubbles  engine us  direct us\n")
        for cap, engine, direct in sweep("bubbles"):
            f.write(f"{cap} {engine['bubbles']:.2f} {engine['seconds'] * 1e6:.3f} {direct['seconds'] * 1e6:.3f}\n")

    with open(data / "notes.dat", "w") as f:
        f.write("# notes  sounding bubbles  engine us  direct us\n")
        for notes, engine, direct in sweep("notes"):
            f.write(f"{notes} {engine['bubbles']:.2f} {engine['seconds'] * 1e6:.3f} {direct['seconds'] * 1e6:.3f}\n")

    model, units = cpu_description()
    context = results.get("context", {})
    lines = [
        "# Performance",
        "",
        "What one block of the engine costs, beside the straightforward form: the same bubbles rendered one",
        "sample at a time by the direct pool in `tests/oracle/`, through the same output stage. The engine's",
        "figure is the whole processor (envelopes, scheduler and its Gaussians, bubble lanes, output stage);",
        "the straightforward form's is its bubble render and output stage alone, so a ratio is, if anything,",
        "kind to the straightforward form. Blocks of 512 samples at 48 kHz, CPU time per block.",
        "",
        f"Generated by `scripts/performance` on {context.get('date', 'an unknown date')}: "
        f"{model}, {context.get('num_cpus', '?')} cores; vector units {' '.join(units) or 'none'}; "
        f"the bubble render on {context.get('blorbs_target', 'the best instruction set here')}.",
        "",
        "## Against sounding bubbles",
        "",
        "One note of the densest stream, with the CPU cap from 1 to 128 (the stream keeps about a hundred",
        "alive, so the last point sits below 128).",
        "",
        "![Microseconds per block against sounding bubbles, engine and straightforward form](performance-bubbles.png)",
        "",
        "## Against held notes",
        "",
        "0 to 8 notes at the default settings.",
        "",
        "![Microseconds per block against held notes, engine and straightforward form](performance-notes.png)",
        "",
        "## Ratios",
        "",
        "| scenario | sounding bubbles | engine µs | straightforward µs | ratio | engine real-time factor |",
        "|---|---:|---:|---:|---:|---:|",
    ]

    for name in SCENARIOS:
        engine, direct = runs.get("processor/" + name), runs.get("direct/" + name)
        if not engine or not direct:
            continue
        ratio = engine["seconds"] / direct["seconds"] if direct["seconds"] > 0 else 0.0
        lines.append(f"| {name} | {engine['bubbles']:.1f} | {engine['seconds'] * 1e6:.2f} | "
                     f"{direct['seconds'] * 1e6:.2f} | {ratio:.3f} | {BLOCK / RATE / engine['seconds']:.0f} |")

    direct = runs.get("per-bubble/direct")
    if direct:
        lines += ["", "One bubble-sample, 128 bubbles sounding throughout, on each instruction set, and the floor",
                  "beneath it: the same sines, amplitude and pan products and place sums alone, the phase",
                  "advanced by one addition, with no glide, decay, phase step, wrap or end test (`floor/`):", "",
                  "| instruction set | ns per bubble-sample | of the straightforward form | floor ns | floor of the straightforward form |",
                  "|---|---:|---:|---:|---:|"]
        per = lambda run: run["seconds"] * 1e9 / (BLOCK * 128)
        for name, run in runs.items():
            if name.startswith("per-bubble/") and name != "per-bubble/direct":
                target = name.split('/', 1)[1]
                floor = runs.get("floor/" + target)
                cells = f" {per(floor):.3f} | {floor['seconds'] / direct['seconds']:.3f} |" if floor else " | |"
                lines.append(f"| {target} | {per(run):.3f} | {run['seconds'] / direct['seconds']:.3f} |" + cells)
        lines.append(f"| straightforward | {per(direct):.3f} | 1 | | |")

        densest, straight = runs.get("processor/densest"), runs.get("direct/densest")
        floors = [(name.split('/', 1)[1], run) for name, run in runs.items() if name.startswith("floor/")]
        if densest and straight and floors:
            samples = densest["bubbles"] * BLOCK
            costs = ", ".join(f"{target} {per(run) * samples / 1e3:.1f} µs "
                              f"({per(run) * samples * 1e-9 / straight['seconds']:.4f})" for target, run in floors)
            lines += ["", f"The densest scenario's {samples:,.0f} bubble-samples a block at the floor's rate alone, and that "
                      f"as a fraction of its straightforward form ({straight['seconds'] * 1e6:.0f} µs): {costs}."]

    targets = []
    for name in runs:
        m = re.fullmatch(r"on/([^/]+)/(.+)", name)
        if m and m.group(1) not in targets:
            targets.append(m.group(1))
    if targets:
        lines += ["", "Every scenario on each instruction set, the whole processor forced onto it, µs per block "
                  "(the real-time factor in brackets):", "",
                  "| instruction set | " + " | ".join(SCENARIOS) + " |", "|---|" + "---:|" * len(SCENARIOS)]
        for target in targets:
            cells = []
            for scenario in SCENARIOS:
                run = runs.get(f"on/{target}/{scenario}")
                cells.append(f"{run['seconds'] * 1e6:.2f} ({BLOCK / RATE / run['seconds']:.0f})" if run else "")
            lines.append(f"| {target} | " + " | ".join(cells) + " |")

    lines += SAME_BITS

    parts = [("Gaussians", "gaussians"), ("both envelopes", "envelopes"), ("output stage", "output")]
    if any("parts/" + key + "/runs" in runs for _, key in parts):
        lines += ["", "A voice's per-sample work that comes whatever its bubbles, µs per block: one sample at a",
                  "time as the straightforward voice does it, and in runs as the engine does it now (the",
                  "Gaussians each way: the C library's functions per sample, the shared correctly rounded",
                  "ones per sample, and runs whose draws are jumped ahead in the same vector pass).", "",
                  "| part | per sample | in runs |", "|---|---:|---:|"]
        for title, key in parts:
            single, run = runs.get("parts/" + key + "/per-sample"), runs.get("parts/" + key + "/runs")
            if single and run:
                lines.append(f"| {title} | {single['seconds'] * 1e6:.3f} | {run['seconds'] * 1e6:.3f} |")
        library = runs.get("parts/gaussians/per-sample-libc")
        if library:
            lines.append(f"| Gaussians, C library per sample | {library['seconds'] * 1e6:.3f} | |")

    lines += THE_PAGE
    Path(docs_dir, "performance.md").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: performance.py RESULTS.json DATA_DIR DOCS_DIR")
    main(*sys.argv[1:])
