// Tables of the converter: master species, published exchange and surface-complexation
// constants, and the corrections to individual data0.com.V8.R6 values.
#include <limits>

#include "data0/internal.h"
#include "input/input.h"

namespace vorlian {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

const std::vector<std::string>& kept_elements() {
    static const std::vector<std::string> elements = {
        "H", "O", "Na", "K", "Ca", "Mg", "Cl", "S", "C", "Si", "Fe", "Mn", "Al", "Sr", "Ba", "F",
        "N", "P", "B", "Li", "Br",
        // Trace metals and metalloids of the surface-complexation constants.
        "Zn", "Cd", "Pb", "Cu", "Ni", "Co", "Hg", "As", "Se", "Cr", "U"};
    return elements;
}

const std::vector<std::string>& language_keywords() {
    static const std::vector<std::string> keywords(keyword_table_names,
                                                   keyword_table_names + keyword_count);
    return keywords;
}

// Alkalinity counts the protons a master species takes up (positive) or gives off (negative)
// when a water is titrated to the end point near pH 4.5, relative to the form that dominates
// there: H2CO3 for carbonate, H2PO4- for phosphate, H2AsO4- for arsenate, H3AsO3 for arsenite,
// H2S for sulfide, HSeO3- for selenite, HCrO4- for chromate. Metal cations count 0.
//
// Masters are chosen as users of the input language write them (CO3-2, NH4+, PO4-3, ...), but
// always as a data0 species with a complete log K grid: every species written in terms of a
// master inherits the gaps of its grid. Hence AsO4-3 rather than H3AsO4 (no data0 values at 250
// and 300 C) and H2AsO3- rather than H3AsO3 (likewise); SiO2 is the data0 basis species (data0
// has no H4SiO4). The fourth column follows the convention of the language: C as HCO3, S(6) as
// SO4, Si as SiO2, Alkalinity as Ca0.5(CO3)0.5 (g/eq); other elements as the element.
const std::vector<master_definition>& master_definitions() {
    static const std::vector<master_definition> masters = {
        {"E", "e-", 0.0, "0"},           {"H", "H+", -1.0, "H"},
        {"H(0)", "H2(aq)", 0.0, "H"},    {"H(1)", "H+", -1.0, "H"},
        {"O", "H2O", 0.0, "O"},          {"O(0)", "O2(aq)", 0.0, "O"},
        {"O(-2)", "H2O", 0.0, "O"},      {"Alkalinity", "CO3--", 1.0, "Ca0.5(CO3)0.5"},
        {"Ca", "Ca++", 0.0, "Ca"},       {"Mg", "Mg++", 0.0, "Mg"},
        {"Na", "Na+", 0.0, "Na"},        {"K", "K+", 0.0, "K"},
        {"Li", "Li+", 0.0, "Li"},        {"Sr", "Sr++", 0.0, "Sr"},
        {"Ba", "Ba++", 0.0, "Ba"},       {"Fe", "Fe++", 0.0, "Fe"},
        {"Fe(2)", "Fe++", 0.0, "Fe"},    {"Fe(3)", "Fe+++", 0.0, "Fe"},
        {"Mn", "Mn++", 0.0, "Mn"},       {"Mn(2)", "Mn++", 0.0, "Mn"},
        {"Mn(3)", "Mn+++", 0.0, "Mn"},   {"Al", "Al+++", 0.0, "Al"},
        {"Si", "SiO2(aq)", 0.0, "SiO2"}, {"Cl", "Cl-", 0.0, "Cl"},
        {"Br", "Br-", 0.0, "Br"},        {"F", "F-", 0.0, "F"},
        {"S", "SO4--", 0.0, "SO4"},      {"S(6)", "SO4--", 0.0, "SO4"},
        {"S(-2)", "HS-", 1.0, "S"},      {"C", "CO3--", 2.0, "HCO3"},
        {"C(4)", "CO3--", 2.0, "HCO3"},  {"C(-4)", "Methane(aq)", 0.0, "CH4"},
        {"N", "NO3-", 0.0, "N"},         {"N(5)", "NO3-", 0.0, "N"},
        {"N(3)", "NO2-", 0.0, "N"},      {"N(0)", "N2(aq)", 0.0, "N"},
        {"N(-3)", "NH4+", 0.0, "N"},     {"P", "PO4---", 2.0, "P"},
        {"B", "B(OH)3(aq)", 0.0, "B"},   {"Zn", "Zn++", 0.0, "Zn"},
        {"Cd", "Cd++", 0.0, "Cd"},       {"Pb", "Pb++", 0.0, "Pb"},
        {"Ni", "Ni++", 0.0, "Ni"},       {"Cu", "Cu++", 0.0, "Cu"},
        {"Cu(2)", "Cu++", 0.0, "Cu"},    {"Cu(1)", "Cu+", 0.0, "Cu"},
        {"Co", "Co++", 0.0, "Co"},       {"Co(2)", "Co++", 0.0, "Co"},
        {"Co(3)", "Co+++", 0.0, "Co"},   {"Hg", "Hg++", 0.0, "Hg"},
        {"Hg(2)", "Hg++", 0.0, "Hg"},    {"Hg(1)", "Hg2++", 0.0, "Hg"},
        {"As", "AsO4---", 2.0, "As"},    {"As(5)", "AsO4---", 2.0, "As"},
        {"As(3)", "H2AsO3-", 1.0, "As"}, {"Se", "SeO4--", 0.0, "Se"},
        {"Se(6)", "SeO4--", 0.0, "Se"},  {"Se(4)", "SeO3--", 1.0, "Se"},
        {"Se(-2)", "HSe-", 0.0, "Se"},   {"Cr", "CrO4--", 1.0, "Cr"},
        {"Cr(6)", "CrO4--", 1.0, "Cr"},  {"Cr(3)", "Cr+++", 0.0, "Cr"},
        {"Cr(2)", "Cr++", 0.0, "Cr"},    {"U", "UO2++", 0.0, "U"},
        {"U(6)", "UO2++", 0.0, "U"},     {"U(5)", "UO2+", 0.0, "U"},
        {"U(4)", "U++++", 0.0, "U"},     {"U(3)", "U+++", 0.0, "U"},
    };
    return masters;
}

// Selectivities relative to Na+ in the Gaines-Thomas convention: with X- = X- and
// Na+ + X- = NaX both at log K 0, I+i + iX- = IXi has log K = -i log10 K(Na\I).
// Reactions of elements the database does not hold (Rb, Cs) are left out by the converter.
const std::vector<published_reaction>& exchange_reactions() {
    static const std::vector<published_reaction> reactions = {
        {"X- = X-", 0.0},
        {"Na+ + X- = NaX", 0.0},
        {"Li+ + X- = LiX", -0.08},
        {"K+ + X- = KX", 0.70},
        {"NH4+ + X- = NH4X", 0.60},
        {"Rb+ + X- = RbX", 1.00},
        {"Cs+ + X- = CsX", 1.10},
        {"Mg+2 + 2X- = MgX2", 0.60},
        {"Ca+2 + 2X- = CaX2", 0.80},
        {"Sr+2 + 2X- = SrX2", 0.91},
        {"Ba+2 + 2X- = BaX2", 0.91},
        {"Mn+2 + 2X- = MnX2", 0.52},
        {"Fe+2 + 2X- = FeX2", 0.44},
        {"Co+2 + 2X- = CoX2", 0.52},
        {"Ni+2 + 2X- = NiX2", 0.60},
        {"Cu+2 + 2X- = CuX2", 0.60},
        {"Zn+2 + 2X- = ZnX2", 0.80},
        {"Cd+2 + 2X- = CdX2", 0.80},
        {"Pb+2 + 2X- = PbX2", 1.05},
    };
    return reactions;
}

// Intrinsic constants of the diffuse double layer model at 25 C (Dzombak, D.A. and Morel,
// F.M.M. (1990) Surface Complexation Modeling: Hydrous Ferric Oxide. Wiley, New York).
// Reactions of elements the database does not hold (Ag) are left out by the converter.
const std::vector<published_reaction>& surface_reactions() {
    static const std::vector<published_reaction> reactions = {
        {"Hfo_sOH = Hfo_sOH", 0.0},
        {"Hfo_sOH + H+ = Hfo_sOH2+", 7.29},
        {"Hfo_sOH = Hfo_sO- + H+", -8.93},
        {"Hfo_sOH + Ca+2 = Hfo_sOHCa+2", 4.97},
        {"Hfo_sOH + Sr+2 = Hfo_sOHSr+2", 5.01},
        {"Hfo_sOH + Ba+2 = Hfo_sOHBa+2", 5.46},
        {"Hfo_sOH + Cd+2 = Hfo_sOCd+ + H+", 0.47},
        {"Hfo_sOH + Zn+2 = Hfo_sOZn+ + H+", 0.99},
        {"Hfo_sOH + Cu+2 = Hfo_sOCu+ + H+", 2.89},
        {"Hfo_sOH + Pb+2 = Hfo_sOPb+ + H+", 4.65},
        {"Hfo_sOH + Ni+2 = Hfo_sONi+ + H+", 0.37},
        {"Hfo_sOH + Co+2 = Hfo_sOCo+ + H+", -0.46},
        {"Hfo_sOH + Mn+2 = Hfo_sOMn+ + H+", -0.40},
        {"Hfo_sOH + Hg+2 = Hfo_sOHg+ + H+", 7.76},
        {"Hfo_sOH + Ag+ = Hfo_sOAg + H+", -1.72},
        {"Hfo_sOH + UO2+2 = Hfo_sOUO2+ + H+", 5.20},
        {"Hfo_wOH = Hfo_wOH", 0.0},
        {"Hfo_wOH + H+ = Hfo_wOH2+", 7.29},
        {"Hfo_wOH = Hfo_wO- + H+", -8.93},
        {"Hfo_wOH + Ca+2 = Hfo_wOCa+ + H+", -5.85},
        {"Hfo_wOH + Sr+2 = Hfo_wOSr+ + H+", -6.58},
        {"Hfo_wOH + Sr+2 + H2O = Hfo_wOSrOH + 2H+", -17.60},
        {"Hfo_wOH + Ba+2 = Hfo_wOBa+ + H+", -7.20},
        {"Hfo_wOH + Mg+2 = Hfo_wOMg+ + H+", -4.60},
        {"Hfo_wOH + Mn+2 = Hfo_wOMn+ + H+", -3.50},
        {"Hfo_wOH + Cd+2 = Hfo_wOCd+ + H+", -2.91},
        {"Hfo_wOH + Zn+2 = Hfo_wOZn+ + H+", -1.99},
        {"Hfo_wOH + Cu+2 = Hfo_wOCu+ + H+", 0.60},
        {"Hfo_wOH + Pb+2 = Hfo_wOPb+ + H+", 0.30},
        {"Hfo_wOH + Ni+2 = Hfo_wONi+ + H+", -2.50},
        {"Hfo_wOH + Co+2 = Hfo_wOCo+ + H+", -3.01},
        {"Hfo_wOH + Hg+2 = Hfo_wOHg+ + H+", 6.45},
        {"Hfo_wOH + Ag+ = Hfo_wOAg + H+", -5.30},
        {"Hfo_wOH + UO2+2 = Hfo_wOUO2+ + H+", 2.80},
        {"Hfo_wOH + SO4-2 + H+ = Hfo_wSO4- + H2O", 7.78},
        {"Hfo_wOH + SO4-2 = Hfo_wOHSO4-2", 0.79},
        {"Hfo_wOH + PO4-3 + 3H+ = Hfo_wH2PO4 + H2O", 31.29},
        {"Hfo_wOH + PO4-3 + 2H+ = Hfo_wHPO4- + H2O", 25.39},
        {"Hfo_wOH + PO4-3 + H+ = Hfo_wPO4-2 + H2O", 17.72},
        {"Hfo_wOH + AsO4-3 + 3H+ = Hfo_wH2AsO4 + H2O", 29.31},
        {"Hfo_wOH + AsO4-3 + 2H+ = Hfo_wHAsO4- + H2O", 23.51},
        {"Hfo_wOH + AsO4-3 = Hfo_wOHAsO4-3", 10.58},
        {"Hfo_wOH + H3AsO3 = Hfo_wH2AsO3 + H2O", 5.41},
        {"Hfo_wOH + B(OH)3 = Hfo_wH2BO3 + H2O", 0.62},
        {"Hfo_wOH + F- + H+ = Hfo_wF + H2O", 8.70},
        {"Hfo_wOH + F- = Hfo_wOHF-", 1.60},
        {"Hfo_wOH + CrO4-2 + H+ = Hfo_wCrO4- + H2O", 10.85},
        {"Hfo_wOH + CrO4-2 = Hfo_wOHCrO4-2", 3.90},
        {"Hfo_wOH + SeO4-2 + H+ = Hfo_wSeO4- + H2O", 7.73},
        {"Hfo_wOH + SeO4-2 = Hfo_wOHSeO4-2", 0.80},
        {"Hfo_wOH + SeO3-2 + H+ = Hfo_wSeO3- + H2O", 12.69},
        {"Hfo_wOH + SeO3-2 = Hfo_wOHSeO3-2", 5.17},
        {"Hfo_wOH + H2SiO4-2 + H+ = Hfo_wSiO3- + 2H2O", 15.90},
        {"Hfo_wOH + H2SiO4-2 = Hfo_wOHSiO3-2 + H2O", 8.30},
    };
    return reactions;
}

const std::vector<phase_correction>& phase_corrections() {
    static const std::vector<phase_correction> corrections = {
        // data0.com.V8.R6 gives BaCO3 = Ba+2 + CO3-2 a log K of -13.33. The difference from the
        // measured value is treated as an error in the free energy of formation at 25 C, which
        // shifts log K by delta * 298.15/T at every temperature; data0.ymp.R5 differs from
        // data0.com.V8.R6 by exactly such a 1/T shift (+4.76 at 25 C, 1419/T).
        {"Witherite",
         "",
         -8.562,
         {nan, nan, nan, nan, nan, nan, nan, nan},
         {0.0, 0.0, 0.0, 0.0, 0.0},
         {"log K at 25 C: -8.562 for BaCO3 = Ba+2 + CO3-2, measured solubility of synthetic",
          "witherite (Geochimica et Cosmochimica Acta 1986), replacing -13.325 of",
          "data0.com.V8.R6; the data0 grid is shifted by the difference times 298.15/T (an",
          "error in the free energy of formation)."}},
        {"Mackinawite",
         "FeS + 2H+ = Fe+2 + H2S",
         nan,
         {nan, nan, nan, nan, nan, nan, nan, nan},
         {-6.347, 0.0, 2848.779, 0.0, 0.0},
         {"Not in data0.com.V8.R6. log K = -6.347 + 2848.779/T (3.21 at 25 C) from a",
          "published solubility study of synthetic mackinawite; disordered mackinawite has",
          "log K about +4.87 (Wolthers, Charlet and Rickard)."}},
        // data0.ymp.R5 revised the phosphate solids; its grid for the same reaction,
        // Ca5(OH)(PO4)3 + 4H+ = 5Ca+2 + 3HPO4-2 + H2O, transcribed from data0.ymp.R5.
        {"Hydroxylapatite",
         "",
         -8.4110,
         {-6.0753, -8.4110, -11.6996, -15.3187, -19.7242, -24.2039, -29.0620, -34.8365},
         {0.0, 0.0, 0.0, 0.0, 0.0},
         {"log K grid of data0.ymp.R5 (Wolery and Jove Colon 2007, ANL-WIS-GS-000003 REV 01),",
          "after its update of the phosphate solids, replacing data0.com.V8.R6 (-3.0746 at",
          "25 C for Ca5(OH)(PO4)3 + 4H+ = 5Ca+2 + 3HPO4-2 + H2O; -8.4110 in data0.ymp.R5)."}},
    };
    return corrections;
}

// log K at 25 C in data0.ymp.R5 of the same reactions as in data0.com.V8.R6.
const std::vector<kept_difference>& kept_differences() {
    static const std::vector<kept_difference> differences = {
        {"Kaolinite", 5.9539},
        {"Gibbsite", 6.9666},
        {"Manganite", 0.3485},
        {"Rhodochrosite", 0.2470},
    };
    return differences;
}

}  // namespace vorlian
