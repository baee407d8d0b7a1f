/* A C program using the engine through vorlian_c.h, as a flow code would: it checks that the
 * header is plain C and that a table, an error and a repeated run come through. Exit code 0
 * when every check holds.
 *   c_client <database> */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/vorlian_c.h"

static int failures = 0;

static void check(const int ok, const char* what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

static int column_of(const vorlian_engine* e, const char* heading) {
    int c;
    for (c = 0; c < vorlian_column_count(e); ++c) {
        if (strcmp(vorlian_heading(e, c), heading) == 0) {
            return c;
        }
    }
    return -1;
}

int main(int argc, char** argv) {
    /* Calcium chloride water at pH 6.5: pH and the calcium total are given in the analysis. */
    const char* input =
        "SOLUTION 1\n  units mmol/kgw\n  pH 6.5\n  Ca 2\n  Cl 4\n"
        "SELECTED_OUTPUT\n  -totals Ca\nEND\n";
    vorlian_engine* e;
    double value = 0.0;
    const char* text = "";
    int run;
    if (argc < 2) {
        printf("usage: c_client <database>\n");
        return 2;
    }
    e = vorlian_create();
    check(e != NULL, "create");
    if (e == NULL) {
        return 1;
    }
    check(vorlian_create() == NULL, "a second engine is refused");
    check(strstr(vorlian_last_error(NULL), "one engine") != NULL, "the refusal says why");
    check(vorlian_run_string(e, input) == 1, "no run before a database is loaded");
    check(vorlian_load_database(e, "no/such.dat") == 1, "missing database");
    check(strstr(vorlian_last_error(e), "no/such.dat") != NULL, "missing database named");
    check(vorlian_load_database(e, argv[1]) == 0, "load database");
    for (run = 0; run < 2; ++run) {
        check(vorlian_run_string(e, input) == 0, "run");
        check(vorlian_row_count(e) == 1, "one row");
        check(vorlian_value(e, 0, column_of(e, "pH"), &value, NULL) == VORLIAN_NUMBER, "pH kind");
        check(fabs(value - 6.5) < 1e-12, "pH as given");
        check(vorlian_value(e, 0, column_of(e, "Ca"), &value, NULL) == VORLIAN_NUMBER, "Ca kind");
        /* The total meets the analysis within the mass-balance convergence tolerance. */
        check(fabs(value - 0.002) < 0.002 * 1e-8, "Ca total as given");
        check(vorlian_value(e, 0, column_of(e, "state"), NULL, &text) == VORLIAN_TEXT, "state");
        check(strcmp(text, "i_soln") == 0, "state text");
        check(vorlian_value(e, 5, 0, &value, &text) == VORLIAN_OUT_OF_RANGE, "row out of range");
        check(vorlian_heading(e, 99) == NULL, "heading out of range");
    }
    check(vorlian_run_string(e, "SOLUTION 1\n  pH seven\nEND\n") == 1, "bad input stops");
    check(strstr(vorlian_last_error(e), "<input>:2: Concentration data error for pH") != NULL,
          "error text with its input line");
    check(strstr(vorlian_output(e), "Stopping.") != NULL, "output has the stop");
    check(vorlian_run_string(e, input) == 0, "usable after an error");
    vorlian_destroy(e);
    e = vorlian_create();
    check(e != NULL, "a new engine after destroy");
    vorlian_destroy(e);
    printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
