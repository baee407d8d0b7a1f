#!/usr/bin/env bash
# Checks the numbers the manual's worked examples rest on, in the selected output of the
# mixing and breakthrough examples, against what must hold independently of the program:
#   ex16_mixing: the mixture's calcium and carbon are the means of the two end members
#     (mass balance of a 1:1 mix); both end members are at calcite saturation (SI 0) and
#     their CO2(g) saturation index is the pCO2 they were given; the mixture is
#     undersaturated; brought back to saturation it has more calcium than before.
#   ex17_breakthrough: bromide, not held back, reaches half its inflow concentration
#     between shifts 9 and 10 (0.95 pore volumes, the outlet cell's midpoint); potassium,
#     exchanged for sodium with 1 mmol of sites per 1 mmol/kgw, between shifts 19 and 20
#     (retardation 1 + 1/1 = 2); Br + Cl and K + Na stay 1 mmol/kgw at the outlet
#     (anions are conserved; the exchanger swaps cations equivalent for equivalent).
#   worked_examples_check.sh <vorlian> <source folder> <scratch folder>
set -u
vorlian=$(realpath "$1") source_dir=$(realpath "$2") scratch=$(realpath -m "$3")
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
status=0
for name in ex16_mixing ex17_breakthrough; do
    if ! "$vorlian" "$source_dir/examples/$name.dat" "$name.out" \
        "$source_dir/database/vorlian.dat" > /dev/null 2>&1 < /dev/null; then
        echo "$name: the run failed"; exit 1
    fi
done

# ex16 rows: 1 and 3 initial solutions, 2 and 4 the saturated end members, 5 the mix,
# 6 the mix at saturation. Columns: state soln pH Ca C(4) si_Calcite si_CO2(g).
awk -F'\t' '
    function trim(s) { gsub(/ /, "", s); return s }
    NR > 1 { for (i = 1; i <= NF; i++) v[NR - 1, i] = trim($i) + 0 }
    function close_to(a, b, rel) { return (a - b) <= rel * (b < 0 ? -b : b) && (b - a) <= rel * (b < 0 ? -b : b) }
    function check(ok, text) { if (!ok) { print "ex16_mixing: " text; bad = 1 } }
    END {
        # 1e-4 relative: the totals are printed with five significant digits.
        check(close_to(v[5, 4], (v[2, 4] + v[4, 4]) / 2, 1e-4), "Ca of the mix is not the mean")
        check(close_to(v[5, 5], (v[2, 5] + v[4, 5]) / 2, 1e-4), "C(4) of the mix is not the mean")
        # Saturation indices are printed to four decimals.
        check(v[2, 6] > -0.001 && v[2, 6] < 0.001 && v[4, 6] > -0.001 && v[4, 6] < 0.001,
              "an end member is not at calcite saturation")
        check(v[2, 7] > -1.5011 && v[2, 7] < -1.4989, "soil water pCO2 is not 10^-1.5")
        check(v[4, 7] > -3.5011 && v[4, 7] < -3.4989, "rain-fed water pCO2 is not 10^-3.5")
        check(v[5, 6] < -0.1, "the mixture is not undersaturated with calcite")
        check(v[6, 6] > -0.001 && v[6, 6] < 0.001 && v[6, 4] > v[5, 4],
              "the mixture did not dissolve calcite back to saturation")
        exit bad
    }' ex16_mixing.sel || status=1

# ex17 rows by step 0..30. Columns: step Br Cl K Na.
awk -F'\t' '
    function trim(s) { gsub(/ /, "", s); return s }
    NR > 1 { s = trim($1) + 0; br[s] = trim($2) + 0; cl[s] = trim($3) + 0; k[s] = trim($4) + 0; na[s] = trim($5) + 0; n = s }
    function check(ok, text) { if (!ok) { print "ex17_breakthrough: " text; bad = 1 } }
    END {
        check(n == 30, "expected 30 shifts, found " n)
        check(br[9] < 5e-4 && br[10] > 5e-4, "bromide does not arrive at 0.95 pore volumes")
        check(k[19] < 5e-4 && k[20] > 5e-4, "potassium is not retarded by a factor 2")
        for (s = 0; s <= n; s++) {
            # 1.1e-7: each total is printed to 1e-7 (five digits of 1e-3), so a sum of two
            # may be off by one unit of that digit.
            if ((br[s] + cl[s] - 1e-3) ^ 2 > (1.1e-7) ^ 2) { check(0, "Br + Cl is not 1 mmol at step " s) }
            if ((k[s] + na[s] - 1e-3) ^ 2 > (1.1e-7) ^ 2) { check(0, "K + Na is not 1 mmol at step " s) }
        }
        exit bad
    }' ex17_breakthrough.sel || status=1
exit $status
