#!/usr/bin/env bash
# Runs one example input through the program in a scratch folder and checks that it ends
# with exit code 0.
#   run_example.sh <vorlian> <example file> <source folder> <build folder> <scratch folder>
# The database is the one named by a first-line comment "# database: <path>", a path relative
# to the source folder (or, failing that, to the build folder, where the build puts the
# default database); without such a comment it is tests/data/spine.dat.
set -u
vorlian=$1 example=$2 source_dir=$3 build_dir=$4 scratch=$5
database=$source_dir/tests/data/spine.dat
first_line=$(head -n 1 "$example")
if [[ $first_line =~ ^#[[:space:]]*database:[[:space:]]*([^[:space:]]+) ]]; then
    named=${BASH_REMATCH[1]}
    if [ -f "$source_dir/$named" ]; then
        database=$source_dir/$named
    elif [ -f "$build_dir/$named" ]; then
        database=$build_dir/$named
    else
        echo "database $named named in $example not found"; exit 1
    fi
fi
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
name=$(basename "$example" .dat)
"$vorlian" "$example" "$name.out" "$database" > stdout.txt 2> screen.txt < /dev/null
code=$?
if [ "$code" -ne 0 ]; then
    echo "$example: exit code $code"
    cat screen.txt
    tail -n 20 "$name.out" 2> /dev/null
    exit 1
fi
exit 0
