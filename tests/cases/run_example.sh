#!/usr/bin/env bash
# Runs one example exactly as a user would, from two folders of a copy of the source layout:
# its top (vorlian examples/NAME.dat NAME.out) and its examples folder (vorlian NAME.dat
# NAME.out). There is no database argument and no VORLIAN_DATABASE: an example that needs a
# database other than the default names it with its DATABASE keyword, relative to its own
# folder. Both runs must end with exit code 0 and write the same output apart from the file
# names at its top.
#   run_example.sh <vorlian> <example file> <source folder> <scratch folder>
set -u
vorlian=$1 example=$2 source_dir=$3 scratch=$4
name=$(basename "$example" .dat)
rm -rf "$scratch" && mkdir -p "$scratch/examples" || exit 1
cp "$example" "$scratch/examples/" || exit 1
# The folders an example may name its database in; the default database comes from beside
# the program, as for a user's build.
ln -s "$source_dir/tests" "$scratch/tests" && ln -s "$source_dir/database" "$scratch/database" ||
    exit 1

run_in() {
    local folder=$1 input=$2
    (cd "$folder" && env -u VORLIAN_DATABASE "$vorlian" "$input" "$name.out" \
        > stdout.txt 2> screen.txt < /dev/null)
    local code=$?
    if [ "$code" -ne 0 ]; then
        echo "$input run in $folder: exit code $code"
        cat "$folder/screen.txt"
        tail -n 20 "$folder/$name.out" 2> /dev/null
        exit 1
    fi
}
run_in "$scratch" "examples/$name.dat"
run_in "$scratch/examples" "$name.dat"
# The first three lines name the files, which differ by the folder; the rest must not.
if ! cmp -s <(tail -n +4 "$scratch/$name.out") <(tail -n +4 "$scratch/examples/$name.out"); then
    echo "$name: the output from the top folder differs from the one from examples/"
    diff <(tail -n +4 "$scratch/$name.out") <(tail -n +4 "$scratch/examples/$name.out") | head -20
    exit 1
fi
exit 0
