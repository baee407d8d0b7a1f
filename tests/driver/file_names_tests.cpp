// Tests of the file names the driver derives from the command line.
#include "gtest/gtest.h"

#include "driver/driver.h"

namespace vorlian {
namespace {

TEST(DefaultOutputName, FirstDotOfTheFileNameOnly) {
    struct name_case {
        const char* input;
        const char* output;
    };
    const name_case cases[] = {
        {"ex1.dat", "ex1.out"},
        {"ex1", "ex1.out"},
        {"ex1.in.v2", "ex1.out"},
        {"./ex1.dat", "./ex1.out"},
        {"../runs/x.dat", "../runs/x.out"},
        {"run.v2/case", "run.v2/case.out"},
        {"/abs/dir.d/x.in", "/abs/dir.d/x.out"},
        {"my file.dat", "my.out"},  // the first word of the file name
        {"x;y.dat", "x.out"},       // ';' ends the word too
        {".hidden", "hidden.out"},  // the '.' becomes a blank that is skipped
        {"dir/.hidden", "dir/hidden.out"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.output, default_output_name(c.input));
    }
}

}  // namespace
}  // namespace vorlian
