#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed seawater example from a
# folder that holds no database, with no database argument and no VORLIAN_DATABASE, so the
# program must take the default database from the installed data folder; then runs every
# installed example in the installed examples folder.
#   install_test.sh <cmake> <build folder> <source folder> <scratch folder>
set -u
cmake=$1 build_dir=$2 source_dir=$3 scratch=$4
prefix=$scratch/prefix
rm -rf "$scratch" && mkdir -p "$scratch/run" || exit 1
if ! "$cmake" --install "$build_dir" --prefix "$prefix" > "$scratch/install.txt" 2>&1; then
    echo "cmake --install failed"; cat "$scratch/install.txt"; exit 1
fi
status=0
expected=(bin/vorlian share/vorlian/vorlian.dat share/doc/vorlian/examples/ex7_seawater.dat)
[ -f "$source_dir/docs/vorlian.1" ] && expected+=(share/man/man1/vorlian.1)
for manual_page in "$source_dir"/docs/*.md; do
    [ -f "$manual_page" ] && expected+=("share/doc/vorlian/$(basename "$manual_page")")
done
for file in "${expected[@]}"; do
    if [ ! -f "$prefix/$file" ]; then
        echo "not installed: $file"; status=1
    fi
done
[ "$status" -eq 0 ] || exit 1

# Run from a folder without vorlian.dat, so neither the current folder nor a build folder
# can supply the database.
cd "$scratch/run" || exit 1
cp "$prefix/share/doc/vorlian/examples/ex7_seawater.dat" . || exit 1
env -u VORLIAN_DATABASE "$prefix/bin/vorlian" ex7_seawater.dat ex7_seawater.out \
    > stdout.txt 2> screen.txt < /dev/null
code=$?
if [ "$code" -ne 0 ]; then
    echo "installed program: exit code $code"; cat screen.txt; exit 1
fi
if ! grep -q "Database file: .*share/vorlian/vorlian.dat" ex7_seawater.out; then
    echo "the installed program did not read the installed default database:"
    grep "Database file" ex7_seawater.out screen.txt; exit 1
fi
if ! grep -q "Distribution of species" ex7_seawater.out; then
    echo "the installed program wrote no speciation"; exit 1
fi

# Every installed example runs as given in the installed examples folder: those that name a
# teaching database find it installed beside them (../tests/data).
cd "$prefix/share/doc/vorlian/examples" || exit 1
for example in *.dat; do
    env -u VORLIAN_DATABASE "$prefix/bin/vorlian" "$example" "${example%.dat}.out" \
        > /dev/null 2> "${example%.dat}.screen" < /dev/null
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "installed example $example: exit code $code"; cat "${example%.dat}.screen"
        status=1
    fi
done
exit $status
