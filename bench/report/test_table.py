"""The benchmark table on folders of results as scripts/bench leaves them: a run that failed shows in its row."""
import contextlib
import io
import json
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
sys.dont_write_bytecode = True
import table  # noqa: E402

GOOD = {"PssTalvenorWithOneGamePage": 220.0, "PssBareWebViewWithThePage": 200.0}


def write_result(folder, name, **fields):
    entry = {"run_name": name, **fields}
    (folder / f"{name}.json").write_text(json.dumps({"benchmarks": [entry]}), encoding="utf-8")
    (folder / f"{name}.log").write_text("", encoding="utf-8")


class TableTests(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.addCleanup(self.root.cleanup)

    def runs(self, count):
        root = pathlib.Path(tempfile.mkdtemp(dir=self.root.name))
        folders = [root / f"run-{n}" for n in range(1, count + 1)]
        for folder in folders:
            folder.mkdir()
            for name, megabytes in GOOD.items():
                write_result(folder, name, pss_mb=megabytes)
        return folders

    def table(self, folders):
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            status = table.main([str(folder) for folder in folders])
        memory_row = next(line for line in printed.getvalue().splitlines()
                          if line.startswith("| memory with one game page"))
        return status, memory_row, printed.getvalue()

    def test_a_path_measured_in_every_run_is_met(self):
        status, row, printed = self.table(self.runs(3))
        self.assertEqual(0, status)
        self.assertIn("| 1.10 | 1.10–1.10 | 3 of 3 | ≤ 1.10 | yes |", row)
        self.assertIn("not run", printed)  # the paths no run measured are there, and fail nothing
        self.assertIn("Failed in a run: nothing.", printed)

    def test_a_run_that_did_not_measure_shows_in_the_row_and_fails_the_table(self):
        cases = [
            ("an error the benchmark reported",
             lambda f: write_result(f, "PssBareWebViewWithThePage", error_occurred=True,
                                    error_message="the page never loaded"),
             "PssBareWebViewWithThePage: the page never loaded in run-2"),
            ("a process that crashed while writing its result",
             lambda f: ((f / "PssTalvenorWithOneGamePage.json").write_text('{"benchmarks": [', encoding="utf-8"),
                        (f / "PssTalvenorWithOneGamePage.exit").write_text("139\n", encoding="utf-8")),
             "PssTalvenorWithOneGamePage: the process exited with status 139 in run-2"),
            ("a process that left no result",
             lambda f: (f / "PssTalvenorWithOneGamePage.json").unlink(),
             "PssTalvenorWithOneGamePage: no result in run-2"),
            ("a negative number",
             lambda f: write_result(f, "PssTalvenorWithOneGamePage", pss_mb=-1),
             "PssTalvenorWithOneGamePage: pss_mb is negative (-1) in run-2"),
        ]
        for description, damage, reason in cases:
            with self.subTest(description):
                folders = self.runs(3)
                damage(folders[1])
                status, row, printed = self.table(folders)
                self.assertEqual(1, status)
                self.assertIn("| 2 of 3; 1 failed | ≤ 1.10 | no: a run failed |", row)
                self.assertIn(f"- {reason}", printed)

    def test_a_goal_on_our_own_value_is_met_by_it_whatever_the_floor(self):
        cases = [(0.8, 40.0, "yes"), (16.0, 215.0, "yes"), (21.0, 215.0, "no"), (18.0, 12.0, "no")]
        for ours, floor, met in cases:
            with self.subTest(ours=ours, floor=floor):
                folders = self.runs(1)
                write_result(folders[0], "StallWhileTheBenchLobbyWorks", longest_stall_ms=ours)
                write_result(folders[0], "ReactNativeWebStallWhileTheBenchLobbyWorks", longest_stall_ms=floor)
                _, _, printed = self.table(folders)
                stall_row = next(line for line in printed.splitlines() if line.startswith("| longest stall"))
                self.assertIn(f"| Talvenor ≤ 16 ms | {met} |", stall_row)


if __name__ == "__main__":
    unittest.main()
