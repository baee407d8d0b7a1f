#!/usr/bin/env bash
# Runs every input shown in the manual. An input is a fenced block whose info string is
# "vorlian" in a docs/*.md file; it runs with the default database, or with the database
# named by a first line "# database: <path>" (relative to the source folder). Each must end
# with exit code 0 and write no error line into its output file.
#   run_manual_inputs.sh <vorlian> <source folder> <build folder> <scratch folder>
set -u
vorlian=$(realpath "$1") source_dir=$(realpath "$2") build_dir=$(realpath "$3") scratch=$(realpath -m "$4")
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
    database=$build_dir/vorlian.dat
    first_line=$(head -n 1 "$input")
    if [[ $first_line =~ ^#[[:space:]]*database:[[:space:]]*([^[:space:]]+) ]]; then
        database=$source_dir/${BASH_REMATCH[1]}
    fi
    case_dir=${input%.dat}
    mkdir -p "$case_dir" && cd "$case_dir" || exit 1
    "$vorlian" "$input" run.out "$database" > stdout.txt 2> screen.txt < /dev/null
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
