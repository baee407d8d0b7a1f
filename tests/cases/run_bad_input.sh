#!/usr/bin/env bash
# Runs one input of tests/cases/bad_input through the program in a scratch folder and checks
# the exit code and messages its header asks for:
#   # expect exit: <code>
#   # expect: <line>          (any number; each must be a whole line of the output file and
#                              appear in the console, where the status line may precede it)
#   # expect output: <line>   (a whole line of the output file only)
#   run_bad_input.sh <vorlian> <input file> <database> <scratch folder>
set -u
vorlian=$1 input=$2 database=$3 scratch=$4
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
cp "$input" input.dat
code_line=$(grep -m 1 -E '^# expect exit: ' input.dat)
if [ -z "$code_line" ]; then
    echo "$input: no '# expect exit:' line"; exit 1
fi
expected_code=${code_line#\# expect exit: }
"$vorlian" input.dat input.out "$database" > stdout.txt 2> screen.txt < /dev/null
code=$?
status=0
if [ "$code" -ne "$expected_code" ]; then
    echo "$input: exit code $code, expected $expected_code"; status=1
fi
while IFS= read -r expected; do
    if ! grep -qxF -- "$expected" input.out; then
        echo "$input: '$expected' is not a line of the output file"; status=1
    fi
    if ! grep -qF -- "$expected" screen.txt; then
        echo "$input: '$expected' is not in the console"; status=1
    fi
done < <(grep -E '^# expect: ' input.dat | sed 's/^# expect: //')
while IFS= read -r expected; do
    if ! grep -qxF -- "$expected" input.out; then
        echo "$input: '$expected' is not a line of the output file"; status=1
    fi
done < <(grep -E '^# expect output: ' input.dat | sed 's/^# expect output: //')
if [ "$status" -ne 0 ]; then
    echo "--- console"; tail -n 20 screen.txt
    echo "--- output file"; tail -n 20 input.out 2> /dev/null
fi
exit $status
