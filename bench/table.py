#!/usr/bin/env python3
"""The table of one `tools/bench all` run: reads the JSON results in the
folder given (<benchmark>-<products>.json) and prints, in Markdown, every
pair of the run as a ratio of like work, each with its target.

Every benchmark is repeated (five times unless told otherwise); a figure is
the median of its repetitions, with their range in brackets, and a ratio of
two sides measured in the same iterations is taken within each repetition
before its median. A target is met only when that median meets it, from at
least MIN_REPETITIONS repetitions. Exits with 1 when a target is missed."""
import json
import os
import re
import statistics
import sys

MIN_REPETITIONS = 5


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


def value(b, key):
    """'real' and 'cpu' are a repetition's own times in ms; anything else a counter."""
    if key == "real":
        return ms(b, "real_time")
    if key == "cpu":
        return ms(b, "cpu_time")
    return b[key]


def base(name):
    """A benchmark's name without the run's settings (real_time, min_time:..., repeats:...)."""
    return "/".join(p for p in name.split("/")
                    if p != "real_time" and not re.match(r"(min_(warmup_)?time|repeats|iterations):", p))


def reps(runs, bench, size, name):
    """The repetitions of a benchmark (its iteration runs), none when it failed."""
    data = runs.get((bench, size))
    if not data:
        return []
    found = [b for b in data["benchmarks"]
             if b.get("run_type", "iteration") == "iteration" and (base(b["name"]) == name or b["run_name"] == name)]
    return [] if any(b.get("error_occurred") for b in found) else found


def names(runs, bench, size, prefix):
    data = runs.get((bench, size), {"benchmarks": []})
    seen = []
    for b in data["benchmarks"]:
        n = base(b["run_name"])
        if n.startswith(prefix) and n not in seen and b.get("run_type", "iteration") == "iteration":
            seen.append(n)
    return seen


class Spread:
    """The median of some values and their range."""

    def __init__(self, values):
        self.values = list(values)
        self.n = len(self.values)
        self.median = statistics.median(self.values) if self.values else None
        self.low = min(self.values) if self.values else None
        self.high = max(self.values) if self.values else None

    def __bool__(self):
        return self.n > 0

    def text(self, unit="x", digits=2):
        if not self:
            return "—"
        if self.n == 1:
            return f"{self.median:.{digits}f}{unit} (one run)"
        return f"{self.median:.{digits}f}{unit} ({self.low:.{digits}f}–{self.high:.{digits}f})"


def has(b, key):
    return key in ("real", "cpu") or key in b


def of(rs, key):
    return Spread(value(b, key) for b in rs if has(b, key))


def ratio(rs, num, den):
    """num over den within each repetition."""
    return Spread(value(b, num) / value(b, den) for b in rs if has(b, num) and has(b, den) and value(b, den) > 0)


def main():
    folder = sys.argv[1]
    runs = load(folder)
    sizes = sorted({size for (_, size) in runs})
    small, large = (sizes[0], sizes[-1]) if sizes else (0, 0)
    context = next(iter(runs.values()))["context"] if runs else {}
    rows = []   # (what, result, target, met)
    missed = []

    def check(what, spreads, ok):
        """Met only by medians of enough repetitions."""
        few = min(s.n for s in spreads) if spreads else 0
        if few < MIN_REPETITIONS:
            missed.append(f"{what} (only {few} repetitions)")
            return f"**no** ({few} repetitions)"
        if not ok:
            missed.append(what)
        return "yes" if ok else "**no**"

    # 1. Reading every value as text.
    for size in sizes:
        rs = reps(runs, "data_bench", size, "BM_ReadAllText")
        t, c = ratio(rs, "real", "raw_ms"), ratio(rs, "cpu", "raw_cpu_ms")
        if t:
            target = size >= 100000
            rows.append((f"read every value as text, {size:,} products: time, CPU vs raw",
                         f"{t.text()}, {c.text()}", "≤ 1.10x both" if target else "—",
                         check(f"reading as text at {size:,}", [t, c], max(t.median, c.median) <= 1.10)
                         if target else ""))
    # Beside Qt's classes.
    for size in sizes:
        for name, what in (("BM_ReadAllText", "read every value as text"), ("BM_Search/Leche", "search \"Leche\""),
                           ("BM_Search/L", "search \"L\"")):
            rs = reps(runs, "data_bench", size, name)
            if not rs:
                continue
            cells = [f"{peer} {ratio(rs, peer + '_ms', 'real').text()}"
                     for peer in ("qt_query", "qt_query_model", "qt_table_model")]
            rows.append((f"{what}, {size:,} products: Qt's time over nubora's (nubora vs raw "
                         f"{ratio(rs, 'real', 'raw_ms').text()})", ", ".join(cells), "—", ""))
    # 2. A keystroke: its search part against the C API's statement, the
    # whole keystroke (painted and idle) against Qt's own way of it.
    texts = []
    for size in sizes:
        texts += [n for n in names(runs, "inventory_bench", size, "BM_Keystroke/") if n not in texts]
    nomatch = "BM_Keystroke/Cafetera"
    for key, what in (("search_cpu_ms", "its search part"), ("cpu", "the whole keystroke")):
        a, z = of(reps(runs, "inventory_bench", small, nomatch), key), of(reps(runs, "inventory_bench", large, nomatch), key)
        if a and z and small != large:
            r = z.median / a.median
            rows.append((f"keystroke without a match, {what}: client CPU at {large:,} over {small:,}",
                         f"{z.text(' ms', 3)} / {a.text(' ms', 3)} = {r:.2f}x", "≤ 2x",
                         check(f"keystroke CPU growth, {what}", [a, z], r <= 2)))
    for size in sizes:
        for num, den, what, target in (("search_ms", "raw_ms", "search part vs raw", 1.10),
                                       ("real", "qt_ms", "painted and idle vs Qt's", 1.10)):
            worst = None
            for text in texts:
                r = ratio(reps(runs, "inventory_bench", size, text), num, den)
                if r and (worst is None or r.median > worst[0].median):
                    worst = (r, text.split("/", 1)[1])
            if worst:
                rows.append((f"keystroke, {size:,} products, {what}: highest median (\"{worst[1]}\")",
                             worst[0].text(), f"≤ {target:.2f}x",
                             check(f"keystroke at {size:,}, {what}", [worst[0]], worst[0].median <= target)))
    # 3. Following a master.
    rs = reps(runs, "data_bench", large, "BM_DetailFollowByCompany")
    if rs and rs[0].get("rows_per_follow"):
        per = Spread(ms(b, "real_time") * 1e6 / b["rows_per_follow"] for b in rs)
        rows.append((f"follow a company, {large:,} products: per matching row ({rs[0]['rows_per_follow']:,.0f} a move)",
                     per.text(" ns", 3), "≤ 2 ns", check("follow by company", [per], per.median <= 2)))
    one, ten = (of(reps(runs, "data_bench", large, f"BM_DetailFollow/detail_rows:{k}"), "real") for k in (0, 10000))
    if one and ten:
        r = one.median / ten.median
        rows.append((f"follow one row: detail of {large:,} over detail of 10,000",
                     f"{Spread(v * 1e3 for v in one.values).text(' µs')} / "
                     f"{Spread(v * 1e3 for v in ten.values).text(' µs')} = {r:.2f}x",
                     "≤ 2x", check("follow one row", [one, ten], r <= 2)))
    # 4. The grid: each size a process of its own.
    for name, what in (("BM_GridFirstScreen", "grid's first screen"), ("BM_GridJumpToLast", "grid's jump to the last row")):
        a, z = of(reps(runs, "grid_bench", small, name), "real"), of(reps(runs, "grid_bench", large, name), "real")
        if a and z and small != large:
            r = z.median / a.median
            rows.append((f"{what}: {large:,} rows over {small:,}", f"{z.text(' ms')} / {a.text(' ms')} = {r:.2f}x",
                         "≤ 2x", check(what, [a, z], r <= 2)))
    # 5. The export, 6. the tick, 7. the sign-in: on the largest catalog's run.
    for name in names(runs, "app_bench", large, "BM_Export"):
        rs = reps(runs, "app_bench", large, name)
        if not rs:
            continue
        t, c = ratio(rs, "real", "raw_ms"), ratio(rs, "cpu", "raw_cpu_ms")
        bound = rs[0].get("grid", 1) != 0
        what = "grid bound" if bound else "grid unbound (the exporter alone)"
        rows.append((f"export of {rs[0]['records']:,.0f} log records, {what}: time, CPU vs stdio from memory",
                     f"{t.text()}, {c.text()}", "≤ 1.3x", check(f"export, {what}", [t], t.median <= 1.3)))
        if not bound:
            continue
        held, page = of(rs, "peak_held_mb"), of(rs, "page_mb")
        rows.append(("export: memory held at its peak over the page's size",
                     f"{held.text(' MB', 1)} / {page.median:.1f} MB", "≤ 1 page",
                     check("export memory", [held], held.median <= page.median)))
    for name in names(runs, "app_bench", large, "BM_Tick"):
        rs = reps(runs, "app_bench", large, name)
        if not rs:
            continue
        t, c = ratio(rs, "real", "raw_ms"), ratio(rs, "cpu", "raw_cpu_ms")
        rows.append((f"supervision tick, {rs[0]['rows']:,.0f} rows in reboot: time, CPU vs raw",
                     f"{t.text()}, {c.text()}", "≤ 1.2x", check("tick", [t, c], max(t.median, c.median) <= 1.2)))
    signins = []
    for name in names(runs, "app_bench", large, "BM_SignIn"):
        rs = reps(runs, "app_bench", large, name)
        if rs and "log_rows" in rs[0]:
            signins.append((rs[0]["log_rows"], of(rs, "signin_ms"), of(rs, "peak_rss_mb"), of(rs, "server_sent_kb")))
    signins.sort(key=lambda s: s[0])
    for log_rows, signin, peak, sent in signins:
        rows.append((f"sign-in with {log_rows:,.0f} records in log: Return to the main window's first check",
                     f"{signin.text(' ms', 0)}, peak resident {peak.text(' MB', 1)}, server sent {sent.text(' kB', 1)}",
                     "—", ""))
    if len(signins) >= 2 and signins[0][0] == 0:
        t = signins[-1][1].median / signins[0][1].median
        mem = signins[-1][2].median / signins[0][2].median
        rows.append((f"sign-in with {signins[-1][0]:,.0f} records over an empty log: time, peak resident memory",
                     f"{t:.2f}x, {mem:.2f}x", "≤ 1.2x both",
                     check("sign-in", [signins[0][1], signins[-1][1]], max(t, mem) <= 1.2)))

    print(f"Run of {context.get('date', '?')} on {context.get('host_name', '?')}: "
          f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
          f"catalogs of {', '.join(f'{s:,}' for s in sizes)} products. "
          f"Medians of the repetitions, their range in brackets.\n")
    print("| measurement | result | target | met |")
    print("|---|---|---|---|")
    for what, result, target, met in rows:
        print(f"| {what} | {result} | {target} | {met} |")
    # The keystroke as the cashier waits for it, its search part, and its two peers.
    print("\nA keystroke, as the cashier waits for it: from the key event until the window has painted and is idle "
          "(medians; its search part, the same SELECT over the C API, the server's scan its floor, and Qt's "
          "QSqlQueryModel in a QTableView measured the same way):\n")
    print("| text | " + " | ".join(f"{s:,} products" for s in sizes) + " |")
    print("|---|" + "---|" * len(sizes))
    for text in texts:
        cells = []
        for size in sizes:
            rs = reps(runs, "inventory_bench", size, text)
            whole, search, raw, qt = (of(rs, k) for k in ("real", "search_ms", "raw_ms", "qt_ms"))
            cells.append(f"{whole.median:.1f} ms (search {search.median:.1f}, raw {raw.median:.1f}, "
                         f"Qt {qt.median:.1f})" if whole and search and raw and qt else "—")
        print(f"| {text.split('/', 1)[1]} | " + " | ".join(cells) + " |")
    if missed:
        print("\nMissed: " + "; ".join(missed))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
