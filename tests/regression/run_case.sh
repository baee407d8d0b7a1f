#!/usr/bin/env bash
# Runs one regression case: the program in a scratch folder with "input output db.dat", then
# compares the output file (and the selected output, when expected) with the expected copies.
#   run_case.sh <vorlian> <compare_output> <case folder> <scratch folder>
set -u
vorlian=$1 compare=$2 case_dir=$3 scratch=$4
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
cp "$case_dir/input" input
cp "$case_dir/db.dat" db.dat
expected_code=0
args=()
if [ -f "$case_dir/case.txt" ]; then
    code_line=$(grep -E '^exit code:' "$case_dir/case.txt" | head -n 1)
    [ -n "$code_line" ] && expected_code=${code_line#exit code:}
    grep -qE '^exact$' "$case_dir/case.txt" && args+=(--exact)
    while IFS= read -r pattern; do
        args+=(--ignore "$pattern")
    done < <(grep -E '^ignore: ' "$case_dir/case.txt" | sed 's/^ignore: //')
fi
"$vorlian" input output db.dat > stdout.txt 2> screen.txt < /dev/null
code=$?
if [ "$code" -ne "$expected_code" ]; then
    echo "exit code $code, expected $expected_code"; cat screen.txt; exit 1
fi
status=0
for expected in "$case_dir"/expected/*; do
    [ -e "$expected" ] || continue
    name=$(basename "$expected")
    "$compare" "${args[@]}" "$expected" "$name" || status=1
done
exit $status
