#!/usr/bin/env python3
"""bench/history.py's judgement: the medians and their ratio in the table,
the target on time and memory alike, a failed step reported in its cell
beside the figures of the others, and the status each gives."""
import importlib.util
import io
import os
import sys
import unittest

SOURCE = os.environ.get("NUBORA_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
spec = importlib.util.spec_from_file_location("history", os.path.join(SOURCE, "bench", "history.py"))
history = importlib.util.module_from_spec(spec)
spec.loader.exec_module(history)


def ok(ms, peak=100.0, rows=10):
    return ("ok", {"signin_ms": ms, "peak_rss_mb": peak, "server_rows_read": rows})


def judge(results, extra=()):
    o = history.options(["--out", "unused", "--steps", "signin", "--shapes", "nubora keyless",
                         "--sizes", "1000 1000000", *extra])
    out = io.StringIO()
    good = history.table(o, results, [1.0], out)
    rows = {line.split(" | ")[1]: line for line in out.getvalue().splitlines() if line.startswith("| sign-in")}
    return good, rows


def both(small, large, keyless_small=None, keyless_large=None):
    return {(0, "signin", "nubora", 1000): small, (0, "signin", "nubora", 1000000): large,
            (0, "signin", "keyless", 1000): keyless_small or small,
            (0, "signin", "keyless", 1000000): keyless_large or large}


class HistoryTableTest(unittest.TestCase):
    def test_medians_ratio_and_target(self):
        small = [ok(t) for t in (50, 52, 90, 51, 49)]  # median 51, one slow process
        cases = [  # large sizes' runs, ratio shown, met
            ([ok(t) for t in (56, 55, 57, 200, 54)], "1.10x", True),
            ([ok(t) for t in (62, 63, 61, 64, 60)], "1.22x", False),
            ([ok(51, peak=125.0)] * 5, "1.00x", False),  # memory alone misses it
        ]
        for large, ratio, met in cases:
            with self.subTest(ratio=ratio, met=met):
                good, rows = judge(both(small, large))
                self.assertEqual(good, met)
                self.assertIn("| 51.0 ms (49.0–90.0) |", rows["nubora's"])
                self.assertIn(f"| {ratio} |", rows["nubora's"])
                self.assertIn("| yes |" if met else "| **no** |", rows["nubora's"])

    def test_a_failed_step_is_reported_and_the_others_measured(self):
        message = "a window showed a box: usuarios: Unknown column 'id' in 'SELECT'"
        small, large = [ok(50)] * 5, [ok(52, rows=1000010)] * 5
        failed = [("failed", message)] * 5
        results = both(small, large, keyless_large=failed)
        for extra, good_expected in (((), False), (("--tolerate", "keyless"), True)):
            with self.subTest(extra=extra):
                good, rows = judge(results, extra)
                self.assertEqual(good, good_expected)
                self.assertIn(f"**failed** (5 of 5): {message}", rows["key-less"])
                self.assertIn("| — | — | — |", rows["key-less"])
                self.assertIn("| yes | 10 / 1,000,010 |", rows["nubora's"])

    def test_no_target_judges_no_ratio(self):
        good, rows = judge(both([ok(10)], [ok(30)]), ("--no-target",))
        self.assertTrue(good)
        self.assertIn("| 3.00x |", rows["nubora's"])
        self.assertIn("| — |", rows["nubora's"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
