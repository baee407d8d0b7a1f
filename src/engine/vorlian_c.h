/* The engine for C and Fortran programs (a flow code that calls the chemistry per cell, a
 * fitting program): create an engine, load a database once, run input text, read the
 * selected-output table by row and column, destroy. Rows and columns count from 0.
 *
 * One engine per process (see engine/engine.h): vorlian_create returns NULL while another
 * engine is alive, and vorlian_last_error(NULL) then says why. Texts returned stay valid
 * until the next call on the same engine. From Fortran, bind these with ISO_C_BINDING. */
#ifndef VORLIAN_C_H
#define VORLIAN_C_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vorlian_engine vorlian_engine;

/* Kind of a cell, as vorlian_value returns it. */
enum {
    VORLIAN_OUT_OF_RANGE = -1, /* no such row or column */
    VORLIAN_MISSING = 0,       /* the row was written under headings without this column */
    VORLIAN_NUMBER = 1,        /* a number */
    VORLIAN_TEXT = 2           /* a text (the state column, a PUNCH of a string) */
};

/* A new engine with no database, or NULL when one is alive already. */
vorlian_engine* vorlian_create(void);

/* Loads the database from a file or from a text. Returns 0 on success, 1 when the file cannot
 * be read or the database has errors (vorlian_last_error says which). */
int vorlian_load_database(vorlian_engine* engine, const char* path);
int vorlian_load_database_string(vorlian_engine* engine, const char* text);

/* Runs input text, or an input file, as the console program runs an input file. Returns 0
 * when it ran to the end, 1 when a stopping error ended it; the engine stays usable. The
 * selected-output table, output text, errors and warnings of this run replace those of the
 * run before. */
int vorlian_run_string(vorlian_engine* engine, const char* input);
int vorlian_run_file(vorlian_engine* engine, const char* path);

/* Size of the selected-output table of the last run. */
int vorlian_row_count(const vorlian_engine* engine);
int vorlian_column_count(const vorlian_engine* engine);

/* Heading of a column; NULL out of range. */
const char* vorlian_heading(const vorlian_engine* engine, int column);

/* The cell at (row, column): returns its kind; `number` (may be NULL) receives the number of
 * a VORLIAN_NUMBER cell, else 0; `text` (may be NULL) receives the text of a VORLIAN_TEXT
 * cell, else "". */
int vorlian_value(const vorlian_engine* engine, int row, int column, double* number,
                  const char** text);

/* The ERROR messages of the last call, one per line, each with its location when known
 * ("<input>:3: Unknown input in SOLUTION keyword."); "" when there were none. With a NULL
 * engine: why the last vorlian_create failed. */
const char* vorlian_last_error(const vorlian_engine* engine);

/* The WARNING messages of the last call, in the same form. */
const char* vorlian_warnings(const vorlian_engine* engine);

/* The output file text of the last call. */
const char* vorlian_output(const vorlian_engine* engine);

/* Destroys the engine; NULL is ignored. */
void vorlian_destroy(vorlian_engine* engine);

#ifdef __cplusplus
}
#endif

#endif /* VORLIAN_C_H */
