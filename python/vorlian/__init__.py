"""VORLIAN hydrogeochemical calculations from Python.

An Engine loads a thermodynamic database once and runs input written in the program's
input language as often as asked, without starting a process or writing files:

    import vorlian
    engine = vorlian.Engine()                  # the default database
    result = engine.run('''
    SOLUTION 1
        pH 7.9
        Ca 1.2 ; Mg 0.4 ; Na 2.1 ; Cl 2.0 ; Alkalinity 3.1 as HCO3
    SELECTED_OUTPUT
        -saturation_indices Calcite Dolomite
    END
    ''')
    result.selected["si_Calcite"]          # numpy array, one value per result row
    result.to_pandas()                     # the table as a DataFrame (needs pandas)

One engine per process: the program keeps its tables globally, so a second Engine raises
RuntimeError while the first is alive (close() or delete it first). Parallel work uses one
engine per worker process; see examples/python/monte_carlo.py.
"""

import os

from . import _engine

__all__ = ["Engine", "Result", "Message", "VorlianError", "find_default_database",
           "process_engine"]


class Message:
    """An ERROR or WARNING message with the input line it was given at."""

    __slots__ = ("text", "file", "line", "location")

    def __init__(self, text, file="", line=0, location=""):
        self.text = text  # the message without "ERROR: " or "WARNING: "
        self.file = file  # input or database name ("<input>" for a text); "" when none
        self.line = line  # line number in that file, from 1; 0 when none
        self.location = location  # the output file's location line ("at line 2 of <input>:
                                  # pH seven", "in simulation 1, ..."); "" when none

    def __str__(self):
        where = ""
        if self.file:
            where = self.file + (":%d" % self.line if self.line > 0 else "") + ": "
        return where + self.text

    def __repr__(self):
        return "Message(%r, %r, %r)" % (self.text, self.file, self.line)


def _messages(tuples):
    return [Message(*fields) for fields in tuples]


class Result:
    """What one run gives back.

    status   0 when the run reached its end, 1 when a stopping error ended it
    output   the output file text
    selected dict of numpy arrays by column of the selected-output table (float64, NaN where a
             row has no such column; columns holding text are object arrays)
    headings the column names in table order
    warnings, errors: lists of Message
    """

    def __init__(self, raw):
        self.status = raw["status"]
        self.output = raw["output"]
        self.errors = _messages(raw["errors"])
        self.warnings = _messages(raw["warnings"])
        self.headings = list(raw["headings"])
        self.selected = dict(raw["selected"])

    def to_pandas(self):
        """The selected-output table as a pandas DataFrame, columns in table order."""
        import pandas

        return pandas.DataFrame({name: self.selected[name] for name in self.headings},
                                columns=self.headings)

    def __repr__(self):
        rows = len(next(iter(self.selected.values()))) if self.selected else 0
        return "<vorlian.Result status=%d, %d rows x %d columns, %d warnings>" % (
            self.status, rows, len(self.headings), len(self.warnings))


class VorlianError(Exception):
    """A stopping error of a run or a database load. `errors` holds the ERROR messages with
    their locations, `result` the whole Result (output text, warnings, rows written before the
    stop). The engine stays usable."""

    def __init__(self, result):
        self.result = result
        self.errors = result.errors
        text = "\n".join(str(m) for m in result.errors) or "the run stopped"
        super().__init__(text)


def find_default_database():
    """The database Engine() loads: VORLIAN_DATABASE when set, else vorlian.dat in the current
    folder, beside the program, beside this package, in the data folder of the prefix the
    package is installed in, or in the data folder the build was configured for."""
    here = os.path.dirname(os.path.abspath(__file__))
    # Installed, the package sits in <prefix>/lib/python3/dist-packages/vorlian and the
    # databases in <prefix>/share/vorlian.
    installed = os.path.normpath(os.path.join(here, "..", "..", "..", "..", "share", "vorlian"))
    return _engine.find_default_database([here, installed])


class Engine:
    """The calculation engine with its database loaded once.

    Engine(database=None): `database` is a path; None loads find_default_database().
    Engine.from_text(text): a database given as text.
    Raises VorlianError when the database cannot be read or has errors, RuntimeError when
    another Engine is alive in this process.
    """

    def __init__(self, database=None):
        self._engine = _engine._Engine()
        if database is None:
            database = find_default_database()
        self._loaded(self._engine.load_file(os.fspath(database)))

    @classmethod
    def from_text(cls, text, name="<database>"):
        """An engine whose database is the given text (`name` is used in messages)."""
        self = cls.__new__(cls)
        self._engine = _engine._Engine()
        self._loaded(self._engine.load_text(text, name))
        return self

    def _loaded(self, raw):
        result = Result(raw)
        if result.status != 0:
            self.close()
            raise VorlianError(result)
        self.load_result = result  # output and warnings of the database load

    @property
    def database(self):
        """Name of the loaded database."""
        return self._engine.database()

    def run(self, text, name="<input>"):
        """Runs input text; returns a Result, or raises VorlianError on a stopping error."""
        return self._checked(self._engine.run_text(text, name))

    def run_file(self, path):
        """Runs an input file; as run()."""
        return self._checked(self._engine.run_file(os.fspath(path)))

    @staticmethod
    def _checked(raw):
        result = Result(raw)
        if result.status != 0:
            raise VorlianError(result)
        return result

    def close(self):
        """Releases the engine, so that another one can be created."""
        engine = getattr(self, "_engine", None)
        if engine is not None:
            engine.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


_process_engine = None  # the engine of process_engine(), with the database it loaded


def process_engine(database=None):
    """The engine of this process, created with `database` (None: the default) on the first
    call and returned again by later calls, so that a worker of a cluster loads its database
    once however many tasks it runs. A call naming another database replaces the engine. Use it
    from one thread at a time (Dask workers: one thread per worker process)."""
    global _process_engine
    wanted = find_default_database() if database is None else os.fspath(database)
    if _process_engine is not None and _process_engine[1] == wanted:
        return _process_engine[0]
    if _process_engine is not None:
        _process_engine[0].close()
        _process_engine = None
    engine = Engine(wanted)
    _process_engine = (engine, wanted)
    return engine
