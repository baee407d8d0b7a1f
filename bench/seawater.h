// The seawater analysis the speed benchmarks speciate: the major ions (mmol/kgw, after the
// usual standard composition) at pH 8.22, as the lines of a SOLUTION block.
#pragma once

namespace vorlian {

inline constexpr const char* seawater_analysis =
    "    units mmol/kgw\n"
    "    temp 25\n"
    "    pH 8.22\n"
    "    pe 8.45\n"
    "    Ca 10.7\n"
    "    Mg 55.1\n"
    "    Na 485.0\n"
    "    K 10.6\n"
    "    Cl 566.0 charge\n"
    "    S(6) 29.3\n"
    "    Alkalinity 2.4\n";

}  // namespace vorlian
