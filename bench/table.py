#!/usr/bin/env python3
"""The table of one `tools/bench all` run: reads the JSON results in the
folder given (<benchmark>-<products>.json) and prints, in Markdown, every
pair of the run as a ratio of like work, each with its target."""
import json
import os
import re
import sys


def load(folder):
    runs = {}
    for name in os.listdir(folder):
        m = re.fullmatch(r"(\w+_bench)-(\d+)\.json", name)
        if not m:
            continue
        with open(os.path.join(folder, name)) as f:
            data = json.load(f)
        runs[(m.group(1), int(m.group(2)))] = data
    return runs


def ms(b, key):
    """A benchmark's time ('real_time' or 'cpu_time') in milliseconds."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b[key] * scale


def base(name):
    """A benchmark's name without the run's settings (real_time, min_time:..., min_warmup_time:...)."""
    return "/".join(p for p in name.split("/") if p != "real_time" and not re.match(r"min_(warmup_)?time:", p))


def find(runs, bench, size, name):
    data = runs.get((bench, size))
    if not data:
        return None
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        if base(b["name"]) == name or b["run_name"] == name:
            return b
    return None


def ratio(b, peer="raw"):
    if not b or peer + "_ms" not in b:
        return None
    return ms(b, "real_time") / b[peer + "_ms"], ms(b, "cpu_time") / b[peer + "_cpu_ms"]


def fmt(value, digits=2):
    return "—" if value is None else f"{value:.{digits}f}"


def main():
    folder = sys.argv[1]
    runs = load(folder)
    sizes = sorted({size for (_, size) in runs})
    small, large = (sizes[0], sizes[-1]) if sizes else (0, 0)
    context = next(iter(runs.values()))["context"] if runs else {}
    rows = []   # (what, values by size or one value, target, met)
    missed = []

    def check(what, ok):
        if not ok:
            missed.append(what)
        return "yes" if ok else "**no**"

    # 1. Reading every value as text.
    for size in sizes:
        b = find(runs, "data_bench", size, "BM_ReadAllText")
        r = ratio(b)
        if r:
            target = size >= 100000
            rows.append((f"read every value as text, {size:,} products: time, CPU vs raw",
                         f"{r[0]:.2f}x, {r[1]:.2f}x", "≤ 1.10x both" if target else "—",
                         check(f"reading as text at {size:,}", max(r) <= 1.10) if target else ""))
    # Beside Qt's classes.
    for size in sizes:
        for name, what in (("BM_ReadAllText", "read every value as text"), ("BM_Search/Leche", "search \"Leche\""),
                           ("BM_Search/L", "search \"L\"")):
            b = find(runs, "data_bench", size, name)
            if not b:
                continue
            cells = []
            for peer in ("qt_query", "qt_query_model", "qt_table_model"):
                r = ratio(b, peer)
                cells.append(f"{peer} {1 / r[0]:.1f}x" if r else f"{peer} —")
            r = ratio(b)
            rows.append((f"{what}, {size:,} products: Qt's time over nubora's (nubora vs raw {fmt(r and r[0])}x)",
                         ", ".join(cells), "—", ""))
    # 2. A keystroke.
    cpu = {}
    worst = {}
    for size in sizes:
        data = runs.get(("inventory_bench", size))
        if not data:
            continue
        for b in data["benchmarks"]:
            if b["name"].startswith("BM_Keystroke/") and "raw_ms" in b and not b.get("error_occurred"):
                r = ratio(b)
                text = b["name"].split("/")[1]
                if r[0] > worst.get(size, (0, ""))[0]:
                    worst[size] = (r[0], text)
                if text == "Cafetera":
                    cpu[size] = ms(b, "cpu_time")
    if small in cpu and large in cpu:
        r = cpu[large] / cpu[small]
        rows.append((f"keystroke without a match: client CPU at {large:,} over {small:,}",
                     f"{cpu[large]:.3f} ms / {cpu[small]:.3f} ms = {r:.2f}x", "≤ 2x", check("keystroke CPU", r <= 2)))
    for size in sizes:
        if size in worst:
            rows.append((f"keystroke, {size:,} products: highest time vs raw (\"{worst[size][1]}\")",
                         f"{worst[size][0]:.2f}x", "≤ 1.10x", check(f"keystroke at {size:,}", worst[size][0] <= 1.10)))
    # 3. Following a master.
    b = find(runs, "data_bench", large, "BM_DetailFollowByCompany")
    if b and b.get("rows_per_follow"):
        per = ms(b, "real_time") * 1e6 / b["rows_per_follow"]
        rows.append((f"follow a company, {large:,} products: per matching row ({b['rows_per_follow']:,.0f} a move)",
                     f"{per:.3f} ns", "≤ 2 ns", check("follow by company", per <= 2)))
    one = find(runs, "data_bench", large, "BM_DetailFollow/detail_rows:0")
    ten = find(runs, "data_bench", large, "BM_DetailFollow/detail_rows:10000")
    if one and ten:
        r = ms(one, "real_time") / ms(ten, "real_time")
        rows.append((f"follow one row: detail of {large:,} over detail of 10,000",
                     f"{ms(one, 'real_time') * 1e3:.2f} µs / {ms(ten, 'real_time') * 1e3:.2f} µs = {r:.2f}x",
                     "≤ 2x", check("follow one row", r <= 2)))
    # 4. The grid.
    for name, what in (("BM_GridFirstScreen", "grid's first screen"), ("BM_GridJumpToLast", "grid's jump to the last row")):
        a, z = find(runs, "grid_bench", small, name), find(runs, "grid_bench", large, name)
        if a and z:
            r = ms(z, "real_time") / ms(a, "real_time")
            rows.append((f"{what}: {large:,} rows over {small:,}",
                         f"{ms(z, 'real_time'):.2f} ms / {ms(a, 'real_time'):.2f} ms = {r:.2f}x", "≤ 2x",
                         check(what, r <= 2)))
    # 5. The export, 6. the tick, 7. the sign-in: on the largest catalog's run.
    data = runs.get(("app_bench", large), {"benchmarks": []})
    for b in data["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type", "iteration") != "iteration":
            continue
        if b["name"].startswith("BM_Export"):
            r = ratio(b)
            rows.append((f"export of {b['records']:,.0f} log records, grid bound: time, CPU vs stdio",
                         f"{r[0]:.2f}x, {r[1]:.2f}x", "≤ 2x", check("export", r[0] <= 2)))
            rows.append(("export: memory held at its peak over the page's size",
                         f"{b['peak_held_mb']:.1f} MB / {b['page_mb']:.1f} MB", "≤ 1 page",
                         check("export memory", b["peak_held_mb"] <= b["page_mb"])))
        if b["name"].startswith("BM_Tick"):
            r = ratio(b)
            rows.append((f"supervision tick, {b['rows']:,.0f} rows in reboot: time, CPU vs raw",
                         f"{r[0]:.2f}x, {r[1]:.2f}x", "≤ 1.2x", check("tick", max(r) <= 1.2)))
    signins = sorted((b for b in data["benchmarks"] if b["name"].startswith("BM_SignIn") and not b.get("error_occurred")),
                     key=lambda b: b["log_rows"])
    for b in signins:
        rows.append((f"sign-in with {b['log_rows']:,.0f} records in log: Return to the main window's first check",
                     f"{b['signin_ms']:.0f} ms, peak resident {b['peak_rss_mb']:.1f} MB, "
                     f"server sent {b['server_sent_kb']:.1f} kB", "—", ""))
    if len(signins) >= 2 and signins[0]["log_rows"] == 0:
        t = signins[-1]["signin_ms"] / signins[0]["signin_ms"]
        m = signins[-1]["peak_rss_mb"] / signins[0]["peak_rss_mb"]
        rows.append((f"sign-in with {signins[-1]['log_rows']:,.0f} records over an empty log: time, peak resident memory",
                     f"{t:.2f}x, {m:.2f}x", "≤ 1.2x both", check("sign-in", max(t, m) <= 1.2)))

    print(f"Run of {context.get('date', '?')} on {context.get('host_name', '?')}: "
          f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
          f"catalogs of {', '.join(f'{s:,}' for s in sizes)} products.\n")
    print("| measurement | result | target | met |")
    print("|---|---|---|---|")
    for what, value, target, met in rows:
        print(f"| {what} | {value} | {target} | {met} |")
    # The cost a cashier feels per keystroke, and the server's scan under it.
    print("\nA keystroke, as the cashier waits for it (window; the same SELECT over the C API, the server's scan its floor):\n")
    print("| text | " + " | ".join(f"{s:,} products" for s in sizes) + " |")
    print("|---|" + "---|" * len(sizes))
    names = []
    for size in sizes:
        for b in runs.get(("inventory_bench", size), {"benchmarks": []})["benchmarks"]:
            if b["name"].startswith("BM_Keystroke/") and b["name"].split("/")[1] not in names:
                names.append(b["name"].split("/")[1])
    for text in names:
        cells = []
        for size in sizes:
            b = find(runs, "inventory_bench", size, "BM_Keystroke/" + text)
            cells.append(f"{ms(b, 'real_time'):.1f} ms (raw {b['raw_ms']:.1f})" if b and "raw_ms" in b else "—")
        print(f"| {text} | " + " | ".join(cells) + " |")
    if missed:
        print("\nMissed: " + "; ".join(missed))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
