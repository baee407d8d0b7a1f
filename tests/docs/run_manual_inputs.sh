#!/usr/bin/env bash
# Runs every input shown in the manual as a user would run it from the top of the source
# tree: an input is a fenced block whose info string is "vorlian" in a docs/*.md file; it
# runs with no database argument and no VORLIAN_DATABASE, so it takes the default database
# from beside the program unless its DATABASE line names another (tests/data/test.dat,
# database/vorlian_pitzer.dat, ... relative to the top folder, which each run sees through
# links). Each must end with exit code 0 and write no error line into its output file.
#   run_manual_inputs.sh <vorlian> <source folder> <scratch folder>
set -u
vorlian=$(realpath "$1") source_dir=$(realpath "$2") scratch=$(realpath -m "$3")
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
# Split the blocks into files named after their page and position: reference.3.dat, ...
for page in "$source_dir"/docs/*.md; do
    name=$(basename "$page" .md)
    awk -v dir="$scratch" -v name="$name" '
        /^```vorlian[[:space:]]*$/ { count++; file = sprintf("%s/%s.%d.dat", dir, name, count); inside = 1; next }
        inside && /^```[[:space:]]*$/ { inside = 0; close(file); next }
        inside { print > file }
    ' "$page"
done
status=0 ran=0
for input in "$scratch"/*.dat; do
    [ -f "$input" ] || continue
    ran=$((ran + 1))
    case_dir=${input%.dat}
    mkdir -p "$case_dir" && cd "$case_dir" || exit 1
    ln -s "$source_dir/tests" tests && ln -s "$source_dir/database" database || exit 1
    env -u VORLIAN_DATABASE "$vorlian" "$input" run.out > stdout.txt 2> screen.txt < /dev/null
    code=$?
    if [ "$code" -ne 0 ] || grep -q '^ERROR' run.out; then
        echo "$(basename "$input"): exit code $code"
        cat "$input"
        grep -A2 '^ERROR' run.out | head -n 20
        status=1
    fi
done
echo "$ran manual inputs run"
[ "$ran" -gt 0 ] || { echo "no manual inputs found"; exit 1; }
exit $status
