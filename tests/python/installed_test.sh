#!/usr/bin/env bash
# Installs the build into a scratch prefix and imports the installed Python package from a
# folder without a database and without VORLIAN_DATABASE: Engine() must take the default
# database from the prefix's data folder and speciate with it.
#   installed_test.sh <cmake> <python> <build folder> <scratch folder>
set -u
cmake=$1 python=$2 build_dir=$3 scratch=$4
prefix=$scratch/prefix
rm -rf "$scratch" && mkdir -p "$scratch/run" || exit 1
if ! "$cmake" --install "$build_dir" --prefix "$prefix" > "$scratch/install.txt" 2>&1; then
    echo "cmake --install failed"; cat "$scratch/install.txt"; exit 1
fi
package=$(cd "$prefix" && ls -d lib*/python3/dist-packages 2> /dev/null | head -n 1)
if [ -z "$package" ] || [ ! -f "$prefix/$package/vorlian/__init__.py" ]; then
    echo "the Python package was not installed"; exit 1
fi
cd "$scratch/run" || exit 1
env -u VORLIAN_DATABASE PYTHONPATH="$prefix/$package" "$python" - "$prefix" << 'PYTHON'
import os, sys
import vorlian
prefix = os.path.realpath(sys.argv[1])
database = os.path.realpath(vorlian.find_default_database())
if database != os.path.join(prefix, "share", "vorlian", "vorlian.dat"):
    sys.exit("default database not taken from the prefix: " + database)
with vorlian.Engine() as engine:
    result = engine.run("SOLUTION 1\n    pH 7.5\nSELECTED_OUTPUT\n    -reset false\n"
                        "    -ph true\nEND\n")
    if list(result.selected["pH"]) != [7.5]:
        sys.exit("unexpected table: %r" % result.selected)
if os.listdir("."):
    sys.exit("files written: %r" % os.listdir("."))
PYTHON
