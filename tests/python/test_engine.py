"""The Python module vorlian: tables as numpy arrays, errors as exceptions with their input
lines, repeated runs, the default database and one engine per process.

Run by ctest with PYTHONPATH pointing at the built package; exits 77 (skipped) when numpy is
missing."""

import math
import os
import sys
import tempfile
import unittest

try:
    import numpy
except ImportError:
    print("skipped: numpy is not installed for %s (Debian: python3-numpy)" % sys.executable)
    sys.exit(77)

import vorlian

SOURCE = os.path.abspath(os.environ.get("VORLIAN_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), "..", "..")))
TEST_DATABASE = os.path.join(SOURCE, "tests", "data", "test.dat")

# Sodium chloride water: pH and totals are fixed by the analysis, so the table must give them
# back whatever the speciation finds.
NACL = """SOLUTION 1
    units mmol/kgw
    pH 7.25
    Na 10
    Cl 10
SELECTED_OUTPUT
    -totals Na Cl
END
SOLUTION 2
    units mmol/kgw
    pH 8.5
    Na 20
    Cl 20
END
"""


class InScratchFolder(unittest.TestCase):
    """Each test runs in an empty folder so that files written (or not) can be seen."""

    def setUp(self):
        self.previous = os.getcwd()
        self.folder = tempfile.TemporaryDirectory()
        os.chdir(self.folder.name)

    def tearDown(self):
        os.chdir(self.previous)
        self.folder.cleanup()


class EngineRuns(InScratchFolder):
    def setUp(self):
        super().setUp()
        self.engine = vorlian.Engine(TEST_DATABASE)

    def tearDown(self):
        self.engine.close()
        super().tearDown()

    def test_selected_output_is_a_dict_of_numpy_arrays(self):
        r = self.engine.run(NACL)
        self.assertEqual(r.status, 0)
        self.assertEqual(r.headings[:8],
                         ["sim", "state", "soln", "dist_x", "time", "step", "pH", "pe"])
        ph = r.selected["pH"]
        self.assertIsInstance(ph, numpy.ndarray)
        self.assertEqual(ph.dtype, numpy.float64)
        # Given in the analyses, unrounded.
        self.assertEqual(list(ph), [7.25, 8.5])
        # Totals meet the analysis within the mass-balance convergence tolerance.
        for got, given in zip(r.selected["Na"], [0.010, 0.020]):
            self.assertAlmostEqual(got / given, 1.0, delta=1e-8)
        self.assertEqual(list(r.selected["soln"]), [1.0, 2.0])
        self.assertEqual(list(r.selected["state"]), ["i_soln", "i_soln"])
        self.assertIn("Reading input data for simulation 1.", r.output)
        self.assertEqual(os.listdir("."), [], "a run without -file writes no file")

    def test_to_pandas_keeps_the_column_order(self):
        try:
            import pandas  # noqa: F401
        except ImportError:
            self.skipTest("pandas is not installed (Debian: python3-pandas)")
        frame = self.engine.run(NACL).to_pandas()
        self.assertEqual(list(frame.columns), self.engine.run(NACL).headings)
        self.assertEqual(frame.shape[0], 2)
        self.assertEqual(frame["pH"].iloc[1], 8.5)

    def test_a_stopping_error_raises_with_its_input_line(self):
        bad = "SOLUTION 1\n    pH seven\nEND\n"
        with self.assertRaises(vorlian.VorlianError) as caught:
            self.engine.run(bad)
        errors = caught.exception.errors
        self.assertEqual(errors[0].text, "Concentration data error for pH in solution input.")
        self.assertEqual(errors[0].file, "<input>")
        self.assertEqual(errors[0].line, 2)
        self.assertIn("pH seven", errors[0].location)
        self.assertEqual(errors[-1].text, "Calculations terminating due to input errors.")
        self.assertIn("<input>:2: Concentration data error", str(caught.exception))
        self.assertIn("Stopping.", caught.exception.result.output)
        # The engine goes on.
        self.assertEqual(list(self.engine.run(NACL).selected["pH"]), [7.25, 8.5])

    def test_warnings_are_listed(self):
        r = self.engine.run("SOLUTION 1\n    pH 7\n    Xx 1\nEND\n")
        self.assertTrue(any("Xx" in w.text for w in r.warnings), r.warnings)

    def test_running_twice_gives_the_same_numbers(self):
        first = self.engine.run(NACL)
        self.engine.run("SOLUTION 3\n  pH 3\n  Ca 2\n  Cl 4\nEQUILIBRIUM_PHASES 3\n"
                        "  Calcite 0 1\nEND\n")
        second = self.engine.run(NACL)
        self.assertEqual(first.output, second.output)
        for name in first.headings:
            a, b = first.selected[name], second.selected[name]
            self.assertTrue(all(x == y or (isinstance(x, float) and math.isnan(x)
                                           and math.isnan(y)) for x, y in zip(a, b)), name)

    def test_repeated_headings_get_distinct_keys_and_text_columns_hold_strings(self):
        r = self.engine.run("SOLUTION 1\n    pH 7\n    Na 1\n    Cl 1\n"
                            "SELECTED_OUTPUT\n    -reset false\n    -totals Na Na\n"
                            "USER_PUNCH\n    -headings label\n    10 PUNCH \"x\"\nEND\n")
        self.assertEqual(r.headings, ["Na", "Na_2", "label"])
        self.assertEqual(r.selected["Na"][0], r.selected["Na_2"][0])
        self.assertEqual(r.selected["label"].dtype, object)
        self.assertEqual(list(r.selected["label"]), ["x"])

    def test_input_file(self):
        with open("in.dat", "w") as f:
            f.write(NACL)
        r = self.engine.run_file("in.dat")
        self.assertEqual(list(r.selected["pH"]), [7.25, 8.5])
        with self.assertRaises(vorlian.VorlianError):
            self.engine.run_file("missing.dat")

    def test_calls_from_threads_run_one_at_a_time(self):
        import threading
        expected = self.engine.run(NACL).output
        outputs = []

        def work():
            for _ in range(5):
                outputs.append(self.engine.run(NACL).output)

        threads = [threading.Thread(target=work) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(outputs, [expected] * 15)

    def test_selected_file_is_written_when_asked(self):
        r = self.engine.run(NACL.replace("    -totals", "    -file out.sel\n    -totals"))
        self.assertEqual(len(r.selected["pH"]), 2)
        self.assertEqual(os.listdir("."), ["out.sel"])


class EngineLife(InScratchFolder):
    def test_one_engine_per_process(self):
        first = vorlian.Engine(TEST_DATABASE)
        with self.assertRaises(RuntimeError) as caught:
            vorlian.Engine(TEST_DATABASE)
        self.assertIn("one engine", str(caught.exception))
        first.close()
        with vorlian.Engine(TEST_DATABASE) as again:
            self.assertEqual(again.database, TEST_DATABASE)

    def test_database_from_text(self):
        with open(TEST_DATABASE) as f:
            text = f.read()
        with vorlian.Engine.from_text(text, "test database") as e:
            self.assertEqual(e.database, "test database")
            self.assertEqual(list(e.run(NACL).selected["pH"]), [7.25, 8.5])

    def test_bad_database_raises_and_frees_the_engine(self):
        with self.assertRaises(vorlian.VorlianError) as caught:
            vorlian.Engine("no/such/database.dat")
        self.assertIn("no/such/database.dat", str(caught.exception))
        with self.assertRaises(vorlian.VorlianError):
            vorlian.Engine.from_text("SOLUTION_SPECIES\nH+ = H+\n    log_k xyz\n")
        vorlian.Engine(TEST_DATABASE).close()

    def test_default_database_is_found_from_any_folder(self):
        saved = os.environ.pop("VORLIAN_DATABASE", None)
        try:
            path = vorlian.find_default_database()
            self.assertTrue(os.path.isfile(path), path)
            with vorlian.Engine() as e:
                # Seawater's major ions (mmol/kgw); the pH is given.
                r = e.run("SOLUTION 1\n  units mmol/kgw\n  pH 8.22\n  Ca 10.7\n  Mg 55.1\n"
                          "  Na 485\n  K 10.6\n  Cl 566 charge\n  S(6) 29.3\n"
                          "  Alkalinity 2.4\nSELECTED_OUTPUT\n  -si Calcite\nEND\n")
                self.assertEqual(r.selected["pH"][0], 8.22)
                # Surface seawater is supersaturated with calcite (SI about +0.5 to +0.8).
                self.assertGreater(r.selected["si_Calcite"][0], 0.2)
                self.assertLess(r.selected["si_Calcite"][0], 1.2)
        finally:
            if saved is not None:
                os.environ["VORLIAN_DATABASE"] = saved


class ManualExample(InScratchFolder):
    def test_the_python_example_of_the_manual_runs(self):
        import re
        import subprocess
        with open(os.path.join(SOURCE, "docs", "engine.md")) as f:
            blocks = re.findall(r"```python\n(.*?)```", f.read(), re.S)
        self.assertTrue(blocks, "docs/engine.md has no Python example")
        env = dict(os.environ)
        env.pop("VORLIAN_DATABASE", None)
        run = subprocess.run([sys.executable, "-c", blocks[0]], env=env, capture_output=True,
                             text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("<input>:2: Concentration data error", run.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
