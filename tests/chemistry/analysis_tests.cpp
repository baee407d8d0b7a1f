// Tests of the concentration units: normalisation and compatibility of unit texts, and the
// conversion of an analysis to moles, checked against hand calculations.
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "chemistry/chemistry.h"
#include "common/common.h"
#include "messages/messages.h"

namespace vorlian {

namespace {

TEST(NormalizeUnits, ReducesWrittenUnitsToTheNormalisedForms) {
    struct unit_case {
        const char* written;
        const char* normalised;
    };
    const unit_case cases[] = {
        {"mol/l", "Mol/l"},
        {"mmol/L", "mMol/l"},
        {"umol/kgw", "uMol/kgw"},
        {"Mol/kgs", "Mol/kgs"},
        {"mg/kg water", "mg/kgw"},
        {"mg/kgwater", "mg/kgw"},
        {"ug/kg solution", "ug/kgs"},
        {"g/kgh", "g/kgw"},
        {"milligrams/liter", "mg/l"},
        {"micromoles/kg solution", "uMol/kgs"},
        {"millimoles/kgw", "mMol/kgw"},
        {"ppm", "mg/kgs"},
        {"ppb", "ug/kgs"},
        {"ppt", "g/kgs"},
        {"meq/l", "meq/l"},
        {"milliequivalents/kgw", "meq/kgw"},
        {"equiv/kgs", "eq/kgs"},
        {"ueq/L", "ueq/l"},
        {"grams/l", "g/l"},
    };
    for (const unit_case& c : cases) {
        SCOPED_TRACE(c.written);
        std::string units = c.written;
        EXPECT_TRUE(normalize_units(units, false, false, "", false));
        EXPECT_EQ(c.normalised, units);
    }
}

class UnitMessages : public fresh_state {};

TEST_F(UnitMessages, UnknownAndIncompatibleUnitsAreRejectedWithTheirMessages) {
    struct check_case {
        const char* what;
        const char* written;
        bool alkalinity;
        bool check;
        const char* default_units;
        bool accepted;
        const char* stored;   // units after the call when accepted
        const char* message;  // expected message text, "" for none
    };
    const check_case cases[] = {
        {"no basis", "mg/kg", false, false, "mMol/kgw", false, "", "ERROR: Unknown unit, mg/kg."},
        {"moles without basis", "mol", false, false, "mMol/kgw", false, "",
         "ERROR: Unknown unit, Mol."},
        {"alkalinity in moles", "mmol/l", true, true, "mg/l", true, "meq/l",
         "WARNING: Alkalinity given in moles, assumed to be equivalents."},
        {"calcium in equivalents", "meq/l", false, true, "mg/l", false, "",
         "ERROR: Only alkalinity can be entered in equivalents."},
        {"equivalents allowed without the check", "meq/l", false, false, "mg/l", true, "meq/l", ""},
        {"per kg water against per litre", "mmol/kgw", false, true, "mg/l", false, "",
         "ERROR: Units for master species, mmol/kg water, are not compatible with default "
         "units, mg/L."},
        {"per litre against per kg solution", "mg/l", false, true, "Mol/kgs", false, "",
         "ERROR: Units for master species, mg/L, are not compatible with default units, "
         "mol/kg solution."},
        {"same basis, other amount", "ug/kgs", false, true, "mMol/kgs", true, "ug/kgs", ""},
        {"alkalinity per kg water", "eq/kgw", true, true, "mMol/kgw", true, "eq/kgw", ""},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.what);
        capture_output out;
        std::string units = c.written;
        EXPECT_EQ(c.accepted, normalize_units(units, c.alkalinity, c.check, c.default_units, true));
        if (c.accepted) {
            EXPECT_EQ(c.stored, units);
        }
        const std::string text = out.text();
        if (*c.message != '\0') {
            EXPECT_NE(std::string::npos, text.find(c.message)) << text;
        } else {
            EXPECT_EQ("", text);
        }
        // Without printing the same call is silent.
        capture_output quiet;
        units = c.written;
        EXPECT_EQ(c.accepted,
                  normalize_units(units, c.alkalinity, c.check, c.default_units, false));
        EXPECT_EQ("", quiet.text());
    }
}

// A small database: element weights for "as" formulas and master species with the gram formula
// weights of their lines (g/mol, g/eq for alkalinity).
class Concentrations : public fresh_state {
protected:
    void SetUp() override {
        fresh_state::SetUp();
        const struct {
            const char* name;
            double gfw;
        } elements[] = {{"Ca", 40.08}, {"C", 12.011},  {"O", 15.999}, {"H", 1.008},
                        {"N", 14.007}, {"Si", 28.086}, {"Na", 22.99}, {"Q", 0.0}};
        for (const auto& e : elements) {
            element_store(e.name)->gfw = e.gfw;
        }
        const struct {
            const char* name;
            double gfw;
        } masters[] = {{"Ca", 40.08},   {"Na", 22.99},  {"Alkalinity", 50.04},
                       {"S(6)", 96.06}, {"N(5)", 62.0}, {"Zz", 0.0}};
        for (const auto& m : masters) {
            master_define(m.name)->gfw = m.gfw;
        }
        master_define("[13C]")->is_isotope = true;
    }

    // A solution with one analysis line per entry; units are written already normalised.
    static solution make_solution(const char* units, const double density, const double water,
                                  const std::vector<analysis_entry>& entries) {
        solution s;
        s.units = units;
        s.density = density;
        s.mass_water = water;
        s.analyses = entries;
        for (analysis_entry& e : s.analyses) {
            if (e.units.empty()) {
                e.units = s.units;
            }
        }
        return s;
    }
};

analysis_entry line(const char* name, const double value, const char* units = "",
                    const char* as_formula = "", const double gfw = 0.0) {
    analysis_entry e;
    e.name = name;
    e.value = value;
    e.units = units;
    e.as_formula = as_formula;
    e.gfw = gfw;
    return e;
}

TEST_F(Concentrations, EveryUnitConvertsToTheMolesOfAHandCalculation) {
    // pH 7 throughout, so the hydrogen ion adds 1e-7 g per kg of solution to the solutes S
    // of per-kg-solution and per-litre analyses; those are divided by 1 - 0.001 S kg of water
    // per kg of solution.
    struct conversion_case {
        const char* what;
        const char* units;
        double density;
        double water;
        std::vector<analysis_entry> entries;
        std::vector<double> moles;
    };
    const conversion_case cases[] = {
        {"mol/kgw", "Mol/kgw", 1.0, 1.0, {line("Ca", 0.5)}, {0.5}},
        {"mmol/kgw, 2 kg water", "mMol/kgw", 1.0, 2.0, {line("Ca", 1.0)}, {0.002}},
        {"umol/kgw", "uMol/kgw", 1.0, 1.0, {line("Na", 10.0)}, {1e-5}},
        // 40.08 mg / 40.08 g/mol = 1 mmol
        {"mg/kgw", "mg/kgw", 1.0, 1.0, {line("Ca", 40.08)}, {1e-3}},
        {"g/kgw", "g/kgw", 1.0, 1.0, {line("Ca", 4.008)}, {0.1}},
        {"ug/kgw", "ug/kgw", 1.0, 1.0, {line("Ca", 40.08)}, {1e-6}},
        // equivalents stay equivalents
        {"meq/kgw", "meq/kgw", 1.0, 1.0, {line("Alkalinity", 2.0)}, {0.002}},
        {"eq/kgw", "eq/kgw", 1.0, 0.5, {line("Alkalinity", 0.004)}, {0.002}},
        // S = 1e-7 + 0.001 * 40.08; 0.001 / (1 - 0.001 S) = 1.0000400817064788e-3
        {"mmol/l", "mMol/l", 1.0, 1.0, {line("Ca", 1.0)}, {1.0000400817064788e-3}},
        // the same in half a kg of water
        {"mmol/l, 0.5 kg water", "mMol/l", 1.0, 0.5, {line("Ca", 1.0)}, {5.000200408532394e-4}},
        // 1000 mg/L at 1.2 kg/L is 0.8333 g/kgs; S = 0.8333334333;
        // 0.8333333 / 22.99 / (1 - 0.001 S) = 0.036277875469665474
        {"mg/l with density", "mg/l", 1.2, 1.0, {line("Na", 1000.0)}, {0.036277875469665474}},
        // ppm is mg/kgs: 400.8 mg/kgs = 0.01 mol/kgs; S = 0.4008001;
        // 0.01 / (1 - 0.0004008001) = 0.010004009608051308
        {"ppm", "mg/kgs", 1.0, 1.0, {line("Ca", 400.8)}, {0.010004009608051308}},
        // ppt is g/kgs: 10 g/kgs of Na; S = 10.0000001; 10 / 22.99 / 0.99 = 0.43936538...
        {"ppt", "g/kgs", 1.0, 1.0, {line("Na", 10.0)}, {0.4393653806885779}},
        // ppb is ug/kgs: 22990 ug = 1 mmol; S = 0.02299 + 1e-7
        {"ppb", "ug/kgs", 1.0, 1.0, {line("Na", 22990.0)}, {1.0000229906285568e-3}},
        // Mol/kgs: S = 0.5 * 40.08 + 1e-7; 0.5 / (1 - 0.02004) = 0.5102249071911328
        {"mol/kgs", "Mol/kgs", 1.0, 1.0, {line("Ca", 0.5)}, {0.5102249071911328}},
        // eq/l counts into S with its weight per equivalent: S = 0.002 * 50.04 + 1e-7
        {"meq/l", "meq/l", 1.0, 1.0, {line("Alkalinity", 2.0)}, {2.000200180234058e-3}},
        // eq/kgs does not count into S: only the hydrogen ion, 1e-7 g
        {"meq/kgs", "meq/kgs", 1.0, 1.0, {line("Alkalinity", 2.0)}, {2.0000000002e-3}},
        // S adds up over the lines: 0.04008 + 0.02299 + 1e-7 g
        {"solutes of all lines",
         "mg/l",
         1.0,
         1.0,
         {line("Ca", 40.08), line("Na", 22.99)},
         {1.0000630740780883e-3, 1.0000630740780883e-3}},
        // CaCO3 weighs 100.088 g/mol; as alkalinity it is per equivalent, 50.044 g/eq;
        // S = 0.1 + 1e-7; 0.1 / 50.044 / (1 - 0.0001000001) = 1.998441391777276e-3
        {"alkalinity as CaCO3",
         "mg/l",
         1.0,
         1.0,
         {line("Alkalinity", 100.0, "", "CaCO3")},
         {1.998441391777276e-3}},
        // named Alk the weight is not halved: 100.088 g
        {"Alk as CaCO3", "mg/kgw", 1.0, 1.0, {line("Alk", 100.088, "", "CaCO3")}, {1e-3}},
        // as N: 14.007 mg of nitrate nitrogen is 1 mmol, whatever the master's weight
        {"nitrate as N", "mg/kgw", 1.0, 1.0, {line("N(5)", 14.007, "", "N")}, {1e-3}},
        // as SiO2, 28.086 + 2 * 15.999 = 60.084 g/mol
        {"silica as SiO2", "mg/kgw", 1.0, 1.0, {line("Si", 60.084, "", "SiO2")}, {1e-3}},
        // gfw given on the line replaces the master's weight
        {"gfw", "mg/kgw", 1.0, 1.0, {line("Ca", 100.0, "", "", 100.0)}, {1e-3}},
        // the first word of a name with two valence states gives the weight (S(6), 96.06)
        {"two valence states", "mg/kgw", 1.0, 1.0, {line("S(6) S(-2)", 96.06)}, {1e-3}},
        // lines with their own unit on the same basis
        {"own units",
         "mMol/kgw",
         1.0,
         1.0,
         {line("Ca", 40.08, "mg/kgw"), line("Na", 1.0, "Mol/kgw")},
         {1e-3, 1.0}},
        // zero and negative concentrations, pH and pe constraints give no moles
        {"nothing to convert",
         "mMol/kgw",
         1.0,
         1.0,
         {line("Ca", 0.0), line("Na", -1.0), line("H(1)", 7.0), line("E", 4.0)},
         {0.0, 0.0, 0.0, 0.0}},
    };
    for (const conversion_case& c : cases) {
        SCOPED_TRACE(c.what);
        solution s = make_solution(c.units, c.density, c.water, c.entries);
        capture_output out;
        EXPECT_TRUE(concentrations_to_moles(s));
        ASSERT_EQ(c.moles.size(), s.analyses.size());
        for (std::size_t i = 0; i < c.moles.size(); ++i) {
            // The hand values carry 16 digits; the program's order of operations may differ
            // in the last bits only.
            expect_close(c.moles[i], s.analyses[i].moles, 1e-12);
        }
        EXPECT_EQ(0, input_error_count);
    }
}

TEST_F(Concentrations, AlkalinityAsCaCO3WarnsWithTheWeightPerEquivalent) {
    solution s = make_solution("mg/l", 1.0, 1.0, {line("Alkalinity", 100.0, "", "CaCO3")});
    capture_output out;
    concentrations_to_moles(s);
    EXPECT_NE(std::string::npos,
              out.text().find("WARNING: Equivalent wt for alkalinity should be Ca.5(CO3).5. "
                              "Using 50.044 g/eq."))
        << out.text();
    expect_close(50.044, s.analyses[0].gfw, 1e-12);
}

TEST_F(Concentrations, MinorIsotopeLinesAreLeftUntouched) {
    solution s = make_solution("mMol/kgw", 1.0, 2.0, {line("[13C]", -12.0), line("Ca", 1.0)});
    s.analyses[0].moles = 0.25;
    concentrations_to_moles(s);
    EXPECT_DOUBLE_EQ(0.25, s.analyses[0].moles);
    expect_close(0.002, s.analyses[1].moles, 1e-12);
}

TEST_F(Concentrations, EntriesWithoutAWeightAreCountedErrors) {
    struct error_case {
        const char* what;
        const char* units;
        double density;
        analysis_entry entry;
        const char* message;
    };
    const error_case cases[] = {
        {"no master species", "mMol/kgw", 1.0, line("Xx", 1.0), "ERROR: Could not find gfw, Xx."},
        {"as formula with an element without weight", "mg/kgw", 1.0, line("Ca", 1.0, "", "CaQ"),
         "ERROR: Could not compute gfw, CaQ."},
        // a mass unit with a master of weight 0 would otherwise be read as moles
        {"mass unit, master without weight", "mg/kgw", 1.0, line("Zz", 1.0),
         "ERROR: Could not find gfw, Zz."},
        // 1200 g/kgs of solutes leaves no water: 1 - 0.001 S < 0
        {"more solutes than solution", "g/kgs", 1.0, line("Na", 1200.0),
         "ERROR: Mass of solutes in solution 1 is 1200 g per kg of solution; the "
         "concentrations can not be converted to moles."},
        {"per litre without density", "mMol/l", 0.0, line("Ca", 1.0),
         "ERROR: Density of solution 1 must be positive to convert concentrations per litre, "
         "0."},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.what);
        input_error_count = 0;
        solution s = make_solution(c.units, c.density, 1.0, {c.entry});
        capture_output out;
        EXPECT_TRUE(concentrations_to_moles(s));
        EXPECT_NE(std::string::npos, out.text().find(c.message)) << out.text();
        EXPECT_EQ(1, input_error_count);
        EXPECT_DOUBLE_EQ(0.0, s.analyses[0].moles);
    }
}

TEST_F(Concentrations, MolesWithoutAWeightNeedNoMasterWeight) {
    // Zz has a master species of weight 0: fine for moles per kg of water.
    solution s = make_solution("mMol/kgw", 1.0, 1.0, {line("Zz", 3.0)});
    concentrations_to_moles(s);
    EXPECT_EQ(0, input_error_count);
    expect_close(0.003, s.analyses[0].moles, 1e-12);
}

}  // namespace

}  // namespace vorlian
