"""The Dask Monte Carlo example: 200 samples on a local cluster of 2 worker processes give
the same numbers, bit for bit, as the same samples run serially, and the spread of the
results is the one the analytical uncertainties predict.

Exits 77 (skipped) when numpy, dask or distributed is missing."""

import os
import sys
import unittest
import warnings

# The Debian dask/tornado pair warns about its own event loop set-up; not ours to fix.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="tornado")

try:
    import numpy
    import dask  # noqa: F401
    import distributed  # noqa: F401
except ImportError as missing:
    print("skipped: %s is not installed for %s (Debian: python3-numpy python3-dask "
          "python3-distributed)" % (missing.name, sys.executable))
    sys.exit(77)

SOURCE = os.path.abspath(os.environ.get("VORLIAN_SOURCE_DIR",
                                        os.path.join(os.path.dirname(__file__), "..", "..")))
EXAMPLES = os.path.join(SOURCE, "examples", "python")
sys.path.insert(0, EXAMPLES)
# The worker processes import the example module by name, so they need its folder too.
os.environ["PYTHONPATH"] = os.pathsep.join(
    [EXAMPLES] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p])

import monte_carlo  # noqa: E402


class MonteCarloOnDask(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.samples = monte_carlo.draw_samples(200, seed=7)
        cls.serial = monte_carlo.run_serial(cls.samples, batch_size=25)
        client = monte_carlo.local_client(2)
        try:
            cls.workers = len(client.scheduler_info()["workers"])
            cls.parallel = monte_carlo.run_dask(client, cls.samples, batch_size=25)
        finally:
            monte_carlo.close(client)

    def test_two_workers_give_the_serial_numbers(self):
        self.assertEqual(self.workers, 2)
        for name in monte_carlo.OUTPUTS:
            self.assertEqual(len(self.parallel[name]), 200, name)
            self.assertTrue(numpy.array_equal(self.parallel[name], self.serial[name]), name)

    def test_spread_follows_the_analytical_uncertainties(self):
        # SI(calcite) = log a(Ca+2) + log a(CO3-2) - log K with log a(CO3-2) = log a(HCO3-)
        # + pH - pK2: its standard deviation combines the pH's (0.05) with log10(1.03) for Ca
        # and log10(1.02) for alkalinity. log P(CO2) falls by one unit per pH unit and follows
        # alkalinity. With 200 samples the sample standard deviation is good to about 5 %
        # (1/sqrt(2n)), so 20 % is a safe bound.
        expected_si = numpy.sqrt(0.05**2 + numpy.log10(1.03)**2 + numpy.log10(1.02)**2)
        expected_co2 = numpy.sqrt(0.05**2 + numpy.log10(1.02)**2)
        self.assertAlmostEqual(self.serial["si_Calcite"].std(ddof=1) / expected_si, 1.0,
                               delta=0.2)
        self.assertAlmostEqual(self.serial["si_CO2(g)"].std(ddof=1) / expected_co2, 1.0,
                               delta=0.2)
        # Every sample is a separate speciation: no two results alike.
        self.assertEqual(len(numpy.unique(self.serial["si_Calcite"])), 200)

    def test_a_sample_alone_gives_its_number_in_the_batch(self):
        alone = monte_carlo.run_serial(self.samples[:5], batch_size=1)
        for name in monte_carlo.OUTPUTS:
            self.assertTrue(numpy.array_equal(alone[name], self.serial[name][:5]), name)

    def test_the_same_seed_draws_the_same_samples(self):
        self.assertTrue(numpy.array_equal(monte_carlo.draw_samples(200, seed=7), self.samples))


if __name__ == "__main__":
    unittest.main(verbosity=2)
