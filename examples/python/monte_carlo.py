#!/usr/bin/env python3
"""Monte Carlo speciation of a groundwater analysis with its analytical uncertainties, on Dask.

Every measured value of the analysis (temperature, pH, the major ions, alkalinity) is drawn
from a normal distribution with its analytical standard deviation; each draw is speciated, and
the spread of the saturation indices and the CO2 partial pressure shows how far the
analytical uncertainty carries into the conclusions (is the water really supersaturated with
calcite?).

The samples are drawn once, in this process, from a seeded generator, then cut into batches;
each batch is one input with one SOLUTION block per sample, run by one Dask task. Each worker
process holds one engine with the database loaded once (vorlian.process_engine), so a task
costs only its speciations. The same batches run serially give the same numbers bit for bit.

    python3 monte_carlo.py                              # 10,000 samples, 4 local workers
    python3 monte_carlo.py --workers 2 --samples 200
    python3 monte_carlo.py --serial                     # no Dask: one engine in this process
    python3 monte_carlo.py --scheduler tcp://node07:8786          # a running Dask cluster
    python3 monte_carlo.py --scheduler-file ~/dask-scheduler.json  # (Slurm: docs/engine.md)

On a cluster the workers need the vorlian package on their PYTHONPATH and the database at
the same path (--database) on every node.
"""

import argparse
import sys
import time

import numpy

import vorlian

# The analysis: value and one standard deviation of each measured quantity. Concentrations
# in mg/L with relative uncertainties (3 % for titrations and ion chromatography, 5 % for
# potassium near its detection range); pH and temperature with absolute ones.
ANALYSIS = [
    # name, value, standard deviation, "abs" or "rel"
    ("temp", 12.0, 0.2, "abs"),
    ("pH", 7.20, 0.05, "abs"),
    ("Ca", 95.0, 0.03, "rel"),
    ("Mg", 12.0, 0.03, "rel"),
    ("Na", 15.0, 0.03, "rel"),
    ("K", 2.5, 0.05, "rel"),
    ("Cl", 25.0, 0.03, "rel"),
    ("S(6)", 30.0, 0.03, "rel"),
    ("Alkalinity", 290.0, 0.02, "rel"),
]
UNITS_AS = {"S(6)": " as SO4", "Alkalinity": " as HCO3"}

# What each speciation reports: the table columns of SELECTED_OUTPUT.
OUTPUTS = ["si_Calcite", "si_Dolomite", "si_Gypsum", "si_CO2(g)", "mu", "pct_err"]
SELECTED = """SELECTED_OUTPUT
    -reset false
    -ionic_strength true
    -percent_error true
    -saturation_indices Calcite Dolomite Gypsum CO2(g)
"""


def draw_samples(count, seed):
    """An array (count x len(ANALYSIS)) of analyses drawn around the measured one."""
    rng = numpy.random.default_rng(seed)
    values = numpy.array([a[1] for a in ANALYSIS])
    sigma = numpy.array([a[2] * (a[1] if a[3] == "rel" else 1.0) for a in ANALYSIS])
    samples = values + sigma * rng.standard_normal((count, len(ANALYSIS)))
    # A concentration cannot be negative; at these uncertainties a draw never comes near 0.
    return numpy.maximum(samples, 0.0)


def batch_input(samples):
    """The input that speciates each row of `samples` as one SOLUTION, without printed
    output; the selected-output table gets one row per sample, in order."""
    parts = ["PRINT\n    -reset false\n", SELECTED]
    for number, row in enumerate(samples, start=1):
        parts.append("SOLUTION %d\n    units mg/l\n" % number)
        for (name, _, _, _), value in zip(ANALYSIS, row):
            parts.append("    %s %.17g%s\n" % (name, value, UNITS_AS.get(name, "")))
    parts.append("END\n")
    return "".join(parts)


def speciate_batch(samples, database=None):
    """Speciates a batch with the engine of this process; returns {output: array}."""
    result = vorlian.process_engine(database).run(batch_input(samples))
    return {name: result.selected[name] for name in OUTPUTS}


def load_engine(database=None):
    """Creates the engine of this process with its database (run on every worker before the
    timing starts, so that the timing shows the speciations only)."""
    vorlian.process_engine(database)
    return True


def batches(samples, size):
    return [samples[i:i + size] for i in range(0, len(samples), size)]


def collect(parts):
    return {name: numpy.concatenate([p[name] for p in parts]) for name in OUTPUTS}


def run_serial(samples, batch_size, database=None):
    """All batches one after the other in this process."""
    return collect([speciate_batch(b, database) for b in batches(samples, batch_size)])


def run_dask(client, samples, batch_size, database=None):
    """All batches as Dask tasks; results in sample order."""
    futures = client.map(speciate_batch, batches(samples, batch_size), database=database,
                         pure=False)
    return collect(client.gather(futures))


def local_client(workers):
    """A Dask cluster on this machine: `workers` processes with one thread each, so that each
    holds one engine."""
    from dask.distributed import Client, LocalCluster

    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                           host="127.0.0.1", dashboard_address=None)
    return Client(cluster)


def close(client):
    """Closes the client, then the local cluster it started (if any)."""
    cluster = client.cluster
    client.close()
    if cluster is not None:
        cluster.close()


def summary(results):
    lines = ["%-12s %10s %10s %10s %10s" % ("", "mean", "sd", "2.5 %", "97.5 %")]
    for name in OUTPUTS:
        v = results[name]
        lines.append("%-12s %10.4f %10.4f %10.4f %10.4f" % (
            name, v.mean(), v.std(ddof=1), numpy.percentile(v, 2.5), numpy.percentile(v, 97.5)))
    supersaturated = numpy.mean(results["si_Calcite"] > 0.0)
    lines.append("calcite supersaturated in %.1f %% of the samples" % (100.0 * supersaturated))
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--samples", type=int, default=10000)
    parser.add_argument("--batch", type=int, default=0,
                        help="samples per task; 0: four tasks per worker (a task costs some "
                             "tens of milliseconds of scheduling, so tasks should be large)")
    parser.add_argument("--seed", type=int, default=20260101)
    parser.add_argument("--workers", type=int, default=4, help="local worker processes")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--scheduler-file", help="scheduler file of a running Dask cluster")
    parser.add_argument("--serial", action="store_true", help="no Dask, one engine here")
    parser.add_argument("--database", help="database path (the default database otherwise)")
    args = parser.parse_args(argv)

    samples = draw_samples(args.samples, args.seed)
    if args.serial:
        load_engine(args.database)
    start = time.perf_counter()
    if args.serial:
        results = run_serial(samples, args.batch or 250, args.database)
        where = "serial"
    else:
        if args.scheduler or args.scheduler_file:
            from dask.distributed import Client

            client = Client(args.scheduler, scheduler_file=args.scheduler_file)
        else:
            client = local_client(args.workers)
        try:
            workers = len(client.scheduler_info()["workers"])
            client.run(load_engine, args.database)
            batch = args.batch or max(50, -(-args.samples // (4 * workers)))
            start = time.perf_counter()
            results = run_dask(client, samples, batch, args.database)
        finally:
            close(client)
        where = "%d Dask workers" % workers
    elapsed = time.perf_counter() - start
    print(summary(results))
    print("%d samples in %.2f s with %s: %.0f samples/s" % (
        args.samples, elapsed, where, args.samples / elapsed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
