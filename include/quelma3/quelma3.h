/*
 * QUELMA3 - the public C interface of the river water-quality model.
 *
 * One opaque handle holds one river case (the inputs of one ".qm3" file) and
 * the results of the last computation made with it. Every call that can fail
 * returns an error code: 0 (Q3_OK) for success, otherwise one of the codes
 * below, whose short text q3_error_message() gives; the whole message of the
 * last failed call (the file error's number, nature and line, or every check
 * message) is kept in the handle and given by q3_last_message().
 *
 * The library keeps no global state: distinct handles may be used from
 * distinct threads at the same time. One handle must not be used from two
 * threads at once.
 *
 * Buffers are owned by the caller. A call that writes text into a buffer of
 * `size` bytes never writes more than `size` bytes and always ends the text
 * with a NUL when size > 0; when the text does not fit it writes what fits
 * and returns Q3_ERR_BUFFER.
 *
 * Inputs are addressed by name and indices as the input file keeps them:
 *   scalar inputs ("ReachCount", "RunTitle", "UnitsFactor"): layer 0, index 0;
 *   per-reach inputs ("Velocity", "Flow", "DischargerName"): layer 0,
 *     index 0..40 (0 the upstream boundary, r reach r);
 *   two-layer inputs ("Depth", "EffluentConcentration"): layer 1 (water
 *     column) or 2 (bed), index 0..40;
 *   "ObservedData": layer = column 0..7, index = row 1..50;
 *   "UpstreamComments": layer 0, index = slot 1..5;
 *   "DischargeComments", "ReachComments": layer = reach 1..40, index = slot
 *     (1..5 and 1..15).
 * q3_input_count() and q3_describe_input() list every input with its ranges.
 *
 * Link with -lquelma3 (pkg-config quelma3, or find_package(quelma3) and the
 * target quelma3::quelma3 in CMake).
 */
#ifndef QUELMA3_QUELMA3_H
#define QUELMA3_QUELMA3_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define Q3_API
#elif defined(__GNUC__)
#define Q3_API __attribute__((visibility("default")))
#else
#define Q3_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define QUELMA3_VERSION_MAJOR 2
#define QUELMA3_VERSION_MINOR 0
#define QUELMA3_VERSION_PATCH 0

/* ------------------------------------------------------------------------ */
/* Handle, error codes, messages                                             */
/* ------------------------------------------------------------------------ */

typedef struct q3_handle q3_handle;

/* Error codes. The file errors keep the program's file error numbers (its
 * messages say "File error 106 (invalid numeric format) at line 38: ..."),
 * the library's own codes lie from 300 up. */
enum q3_error {
  Q3_OK = 0,
  /* file errors, numbered as the program numbers them */
  Q3_FILE_NOT_FOUND = 2,
  Q3_PATH_NOT_FOUND = 3,
  Q3_TOO_MANY_OPEN_FILES = 4,
  Q3_ACCESS_DENIED = 5,
  Q3_UNEXPECTED_END_OF_FILE = 38,
  Q3_DISK_READ_ERROR = 100,
  Q3_DISK_WRITE_ERROR = 101,
  Q3_INVALID_NUMERIC_FORMAT = 106,
  Q3_DATA_AFTER_LAST_VALUE = 107,
  Q3_FILE_TOO_LARGE = 108,
  Q3_VALUE_OUT_OF_RANGE = 201,
  /* the library's own */
  Q3_ERR_ARGUMENT = 300,   /* a null pointer or an argument outside its range */
  Q3_ERR_NAME = 301,       /* no input or column of that name */
  Q3_ERR_INDEX = 302,      /* a layer or index outside the input's ranges */
  Q3_ERR_TYPE = 303,       /* a number asked of a text input, or a text of a number */
  Q3_ERR_RANGE = 304,      /* a value the input screens refuse */
  Q3_ERR_CHECK = 305,      /* the inputs fail the checks a run makes first */
  Q3_ERR_RUN = 306,        /* a run gave no usable profiles */
  Q3_ERR_NO_RESULTS = 307, /* no results of that kind: compute them first */
  Q3_ERR_BUFFER = 308,     /* the caller's buffer is too small (what fits is written) */
  Q3_ERR_MEMORY = 309,     /* not enough memory */
  Q3_ERR_MODE = 310,       /* the run mode cannot go ahead with these settings */
  Q3_ERR_CSV = 311         /* a CSV text is refused (the message names its line and column) */
};

/* The short text of an error code, e.g. "invalid numeric format" for 106.
 * Never NULL; a static string. */
Q3_API const char* q3_error_message(int code);

/* The whole message of the last call on the handle: why it failed, or a
 * warning of a call that succeeded (a file that ends early and was read with
 * its missing values 0); "" otherwise. Valid until the next call on the
 * handle. Never NULL, also for a NULL handle. */
Q3_API const char* q3_last_message(const q3_handle* handle);

/* The library's version, "2.0.0". */
Q3_API const char* q3_version(void);

/* ------------------------------------------------------------------------ */
/* Opening, saving, closing                                                  */
/* ------------------------------------------------------------------------ */

/* Reads an input file. `*out` always receives a handle (NULL only when
 * memory runs out), also when the file cannot be read: its inputs are then
 * the defaults and q3_last_message() says why. Close it with q3_close(). */
Q3_API int q3_open(const char* path, q3_handle** out);

/* The same for the text of an input file in memory, `length` bytes. */
Q3_API int q3_open_text(const char* text, size_t length, q3_handle** out);

/* A handle with the default inputs of a new input set. */
Q3_API int q3_new(q3_handle** out);

/* A handle with a copy of the inputs of `handle` (without its results). */
Q3_API int q3_copy(const q3_handle* handle, q3_handle** out);

/* Writes the inputs to `path`, byte for byte as the program saves them,
 * through a temporary file and a rename, so a failed write leaves any old
 * file whole. */
Q3_API int q3_save(q3_handle* handle, const char* path);

/* The file text of the inputs in memory. `*length` (when not NULL) receives
 * the length of the whole text without its NUL; with buffer NULL and size 0
 * only the length is given (and Q3_OK returned). Otherwise the text and a NUL
 * are written when they fit in `size` bytes, else Q3_ERR_BUFFER. */
Q3_API int q3_save_text(q3_handle* handle, char* buffer, size_t size, size_t* length);

/* Gives back the handle and everything it holds. NULL is allowed. */
Q3_API void q3_close(q3_handle* handle);

/* ------------------------------------------------------------------------ */
/* Inputs by name                                                            */
/* ------------------------------------------------------------------------ */

enum q3_input_type {
  Q3_NUMBER = 1,  /* a real */
  Q3_INTEGER = 2, /* a whole number -32768..32767, got and set as a double */
  Q3_TEXT = 3,    /* a text of at most max_length characters */
  Q3_FLAG = 4     /* 0 or 1, got and set as a double */
};

typedef struct q3_input_info {
  const char* name; /* "Velocity", "Depth", "RunTitle", ... */
  int type;         /* a q3_input_type */
  int layer_first;  /* the layer range (0..0 where the input has none) */
  int layer_last;
  int index_first; /* the index range (0..0 for a scalar) */
  int index_last;
  int max_length;        /* texts: the longest text kept; 0 otherwise */
  const char* units;     /* "ft/s", "mile", "" where none */
  int sensitivity_group; /* the sensitivity group 1..14 that varies it, 0 none */
} q3_input_info;

/* The number of inputs, and input i (0 .. count - 1), in file order. */
Q3_API int q3_input_count(void);
Q3_API int q3_describe_input(int i, q3_input_info* out);

/* A number, integer or flag input. q3_set refuses what the input screens
 * refuse of one value (Q3_ERR_RANGE: a length or velocity of 0 or less, a
 * complexity other than 1..3, a reach or discharge count outside 1..40, a
 * value that is not finite, ...) and changes nothing then. Checks between
 * inputs (discharges against the reach count) are q3_check's. The value is
 * stored as the file keeps it: a new "ModelComplexity" does not convert the
 * settling velocities as the run information screen does. */
Q3_API int q3_get(q3_handle* handle, const char* name, int layer, int index, double* value);
Q3_API int q3_set(q3_handle* handle, const char* name, int layer, int index, double value);

/* A text input. q3_set_text cuts the text to the input's length, as the
 * program stores it, and refuses a line break (Q3_ERR_RANGE). It stores what
 * the run information screen stores: "ConcentrationUnits" must name units the
 * screen accepts and sets "UnitsFactor" with them; "PrinterType" and
 * "GraphQuality" are stored in the screen's words ("lj" becomes
 * "HEWLETT PACKARD LASERJET"). */
Q3_API int q3_get_text(q3_handle* handle, const char* name, int layer, int index, char* buffer,
                       size_t size);
Q3_API int q3_set_text(q3_handle* handle, const char* name, int layer, int index, const char* text);

/* The discharge concentration of discharge d (1..DischargeCount), which the
 * inputs keep at the index of the reach it enters. */
Q3_API int q3_set_discharge(q3_handle* handle, int discharge, double concentration);

/* Water-quality standard k (1..3) for the allocation and uncertainty modes:
 * a limit on the water column's total toxicant from river mile `from_mile`
 * to `to_mile`, taken as --standard VALUE,FROM,TO takes them: both miles 0
 * give the whole river; a 0 beside another mile is river mile 0 on a river
 * that reaches it, and the whole river on one that does not. A value of 0
 * removes the standard. Kept with the handle, not in the input file. */
Q3_API int q3_set_standard(q3_handle* handle, int standard, double value, double from_mile,
                           double to_mile);

/* The checks a headless run makes before it runs (those of the input
 * screens, then what a run needs): Q3_OK when the inputs pass, otherwise
 * Q3_ERR_CHECK and the messages, one a line, in `messages` (may be NULL with
 * size 0) and whole in q3_last_message(). */
Q3_API int q3_check(q3_handle* handle, char* messages, size_t size);

/* ------------------------------------------------------------------------ */
/* A run and its profiles                                                    */
/* ------------------------------------------------------------------------ */

/* Called before each reach is computed, with the reach 1..reaches. */
typedef void (*q3_progress)(int reach, int reaches, void* user);

/* Checks the inputs (as q3_check) and runs the profiles, as `quelma3 --run
 * FILE --csv OUT`. The working values of the run are kept in the inputs, as
 * after a run in the program, so a later q3_save writes them. `progress` may
 * be NULL. */
Q3_API int q3_run(q3_handle* handle, q3_progress progress, void* user);

/* The number of profile points of the last run; 0 before any run. */
Q3_API int q3_point_count(q3_handle* handle);

/* A profile of the last run by its CSV column name ("RiverMile",
 * "TotalWater", "TotalBed", "DissolvedWater", "DissolvedBed",
 * "ParticulateWater", "ParticulateBed", "SuspendedSolids",
 * "BurialVelocityTerm"): `n` values at most into `out`; Q3_ERR_BUFFER when n
 * is less than q3_point_count(). */
Q3_API int q3_profile(q3_handle* handle, const char* column, double* out, int n);

/* ------------------------------------------------------------------------ */
/* Fit statistics (as --fit)                                                 */
/* ------------------------------------------------------------------------ */

/* Profiles 1..7: TotalWater, TotalBed, DissolvedWater, DissolvedBed,
 * ParticulateWater, ParticulateBed, SuspendedSolids. A statistic that is
 * undefined (the "-" of --fit) is NaN. */
typedef struct q3_fit_statistics {
  int profile;         /* 1..7 */
  int available;       /* 1 when the run computes it and it has observation rows */
  int n;               /* observations used */
  int off_river;       /* rows left out: river mile off the computed river */
  int after_zero_mile; /* rows left out: at or after the first river mile 0 */
  int not_finite;      /* rows left out: not a finite number */
  double mean_observed;
  double mean_modelled;
  double bias;
  double percent_bias;
  double rmse;
  double nse;
  double r2;
} q3_fit_statistics;

/* The fit of profile 1..7 of the last run against the observed data. */
Q3_API int q3_fit(q3_handle* handle, int profile, q3_fit_statistics* out);

/* ------------------------------------------------------------------------ */
/* Sensitivity analysis (as --sensitivity)                                   */
/* ------------------------------------------------------------------------ */

/* percent[k - 1] is the change of sensitivity group k (1..14) in percent, 0
 * for none, below 100. Runs the baseline and each changed group raised and
 * lowered (at most 11 sets, so the first five groups). `*sets` receives the
 * number of sets. */
Q3_API int q3_sensitivity(q3_handle* handle, const double percent[14], int* sets);

/* The caption of set 1..sets ("Baseline Simulation", ...), as the Set column
 * of --sensitivity --csv. */
Q3_API int q3_set_caption(q3_handle* handle, int set, char* buffer, size_t size);

/* A profile of set 1..sets, as q3_profile (every set has q3_point_count()
 * points). */
Q3_API int q3_set_profile(q3_handle* handle, int set, const char* column, double* out, int n);

/* ------------------------------------------------------------------------ */
/* Waste load allocation (as --standard, --allocate)                         */
/* ------------------------------------------------------------------------ */

/* Where the last run's water-column total toxicant exceeds standard k
 * (1..3): `*count` stretches, the first `n` of them into from_miles[] and
 * to_miles[] (either may be NULL with n 0); Q3_ERR_BUFFER when n < count. */
Q3_API int q3_exceedances(q3_handle* handle, int standard, double* from_miles, double* to_miles,
                          int n, int* count);

enum q3_allowance_kind {
  Q3_LIMITED = 0,      /* value is the largest that keeps every standard */
  Q3_NO_LIMIT = 1,     /* nothing on a standard's stretch depends on it */
  Q3_NONE_MEETS_IT = 2 /* even 0 leaves a standard exceeded */
};

typedef struct q3_allowance {
  int discharge; /* 1..DischargeCount; 0 for the common factor */
  int reach;     /* the reach it enters */
  double given;  /* its concentration in the inputs */
  int kind;      /* a q3_allowance_kind */
  double value;  /* Q3_LIMITED: the allowable concentration (or factor) */
  int standard;  /* the standard that binds, or that is exceeded */
  double mile;   /* where it binds, or where the standard is exceeded at 0 */
  double excess; /* Q3_NONE_MEETS_IT: how far above the standard */
} q3_allowance;

/* Computes the allowable concentration of every discharge and the common
 * factor for the standards set, as --allocate. `*discharges` receives
 * DischargeCount. */
Q3_API int q3_allocate(q3_handle* handle, int* discharges);
/* The answer for discharge d (1..discharges), or d = 0 for the common
 * factor. */
Q3_API int q3_allowable(q3_handle* handle, int discharge, q3_allowance* out);

/* q3_allocate with a margin of safety of `margin_percent` (0 up to, not
 * including, 100), as --allocate --margin P: the allowable values keep every
 * standard lowered by that percentage, and the loads add the margin (the
 * total load at the full standards minus the total at the lowered ones).
 * q3_allowable then gives the answers at the lowered standards. */
Q3_API int q3_allocate_margin(q3_handle* handle, double margin_percent, int* discharges);

/* The loads of the last q3_allocate or q3_allocate_margin, in kg/day and
 * lb/day: a discharge's allowable concentration times its flow (MGD), the
 * upstream flow (cfs) times its concentration, their total. They need units
 * that name a mass per litre (mg/L, ug/L, ng/L, pg/L, ppm .. ppq): otherwise
 * Q3_ERR_NO_RESULTS and the reason in q3_last_message(). */
typedef struct q3_load {
  int kind; /* a q3_allowance_kind: Q3_LIMITED when the load has a value */
  double kg_per_day;
  double lb_per_day;
  int discharge; /* not Q3_LIMITED: the discharge that makes it so */
} q3_load;

typedef struct q3_load_totals {
  int discharges; /* rows for q3_discharge_load, 1..discharges */
  double upstream_flow_cfs;
  double upstream_concentration;
  q3_load upstream;
  q3_load deposition;   /* the reaches' atmospheric deposition; 0 without any */
  q3_load total;        /* the discharges at their allowable loads, upstream, deposition */
  q3_load common_total; /* every discharge at the common factor */
  int has_margin;       /* 1 after q3_allocate_margin */
  double margin_percent;
  q3_load full_total; /* with a margin: the total at the full standards */
  q3_load margin;     /* with a margin: full_total minus total */
} q3_load_totals;

typedef struct q3_discharge_load {
  int discharge; /* 1..DischargeCount */
  int reach;     /* the reach it enters */
  char name[81]; /* its DischargerName (80 characters at most) */
  double flow_mgd;
  q3_allowance allowance; /* the allowable concentration, as q3_allowable */
  q3_load load;           /* the load at the allowable concentration */
  int same_reach_as; /* another discharge enters the reach first and carries the load; 0 none */
} q3_discharge_load;

Q3_API int q3_load_totals_of(q3_handle* handle, q3_load_totals* out);
Q3_API int q3_discharge_load_of(q3_handle* handle, int discharge, q3_discharge_load* out);

/* The load table as --allocate prints it, and what --allocate --json writes
 * under "allowable" (the concentrations, the loads, the margin; numbers with
 * every digit of the double), as q3_save_text gives a text. */
Q3_API int q3_load_table_text(q3_handle* handle, char* buffer, size_t size, size_t* length);
Q3_API int q3_allocation_json(q3_handle* handle, char* buffer, size_t size, size_t* length);

/* ------------------------------------------------------------------------ */
/* Survey and reach data from CSV (as --observed, --reaches)                 */
/* ------------------------------------------------------------------------ */

/* Replaces the observed river data with a CSV text of `length` bytes, as
 * --observed FILE.csv: a header naming RiverMile and any of the profile
 * columns (TotalWater, DissolvedWater, ParticulateWater, TotalBed,
 * DissolvedBed, ParticulateBed, SuspendedSolids; any order and case), one
 * row per station, at most 50, the derived columns derived as the
 * observed-data screen derives them. A refused text changes nothing and
 * gives Q3_ERR_CSV with the line and column in q3_last_message() ("line 5,
 * column 3 (TotalWater): ..."); after success q3_last_message() holds the
 * warnings, one a line, or "". */
Q3_API int q3_import_observed_csv(q3_handle* handle, const char* text, size_t length);

/* Replaces reach parameters with a CSV text, as --reaches FILE.csv: a header
 * naming Reach and reach inputs by their names (Velocity, Depth, Depth[2],
 * ...), a row per reach changed. Reaches, inputs and fields not given keep
 * their values. Errors and warnings as q3_import_observed_csv. Import the
 * reaches before the observed data, as the command line does: the observed
 * bed data's checks read the bed solids. */
Q3_API int q3_import_reaches_csv(q3_handle* handle, const char* text, size_t length);

/* ------------------------------------------------------------------------ */
/* Calibration (as --calibrate, --bounds)                                    */
/* ------------------------------------------------------------------------ */

/* Fits the multipliers of sensitivity groups groups[0..n-1] against the
 * observed data, each within [lower, upper] (0 < lower < upper; the command
 * line's defaults are 0.1 and 10). `seed` NULL gives the program's own
 * fixed seeds. `threads` 0: one per core. The inputs of the handle are not
 * changed; q3_calibrated() gives the calibrated copy. */
Q3_API int q3_calibrate(q3_handle* handle, const int* groups, int n, double lower, double upper,
                        const uint64_t* seed, int threads);
/* Multiplier i (0..n-1, in the order of the groups given). */
Q3_API int q3_calibration_multiplier(q3_handle* handle, int i, double* multiplier);
/* The misfit before (after = 0) and after (after = 1), the model runs made. */
Q3_API int q3_calibration_objective(q3_handle* handle, int after, double* objective);
Q3_API int q3_calibration_runs(q3_handle* handle, long* runs);
/* The fit statistics of profile 1..7 before (after = 0) or after calibration. */
Q3_API int q3_calibration_fit(q3_handle* handle, int after, int profile, q3_fit_statistics* out);
/* A new handle with the calibrated inputs (as --out writes them). */
Q3_API int q3_calibrated(q3_handle* handle, q3_handle** out);

/* ------------------------------------------------------------------------ */
/* Uncertainty (as --uncertainty N --vary K=CV --seed S)                     */
/* ------------------------------------------------------------------------ */

/* Called on the calling thread now and then with the runs done so far. */
typedef void (*q3_runs_progress)(long done, long total, void* user);

/* Monte Carlo of `runs` runs (1 up to the limit of --uncertainty), varying sensitivity groups
 * groups[0..n-1] by lognormal factors of coefficients of variation cv[],
 * sampled from `seed`, with the standards set; `threads` 0: one per core.
 * The answer does not depend on the number of threads. */
Q3_API int q3_uncertainty(q3_handle* handle, int runs, const int* groups, const double* cv, int n,
                          uint64_t seed, int threads, q3_runs_progress progress, void* user);

/* The columns of the percentile bands, as the header of --uncertainty --csv
 * ("RiverMile", "TotalWater_p5", "TotalWater_p50", "TotalWater_p95", ...). */
Q3_API int q3_uncertainty_column_count(q3_handle* handle);
Q3_API int q3_uncertainty_column_name(q3_handle* handle, int i, char* buffer, size_t size);
/* One column by its name, q3_point_count() values (n at least that). */
Q3_API int q3_uncertainty_profile(q3_handle* handle, const char* column, double* out, int n);
/* The probability that standard k (1..3) is exceeded somewhere on its
 * stretch, and its standard error; Q3_ERR_NO_RESULTS for a standard without
 * a concentration. Both are NaN for a stretch that lies wholly off the river
 * (the command line says "no part of the stretch lies on the river"). */
Q3_API int q3_uncertainty_exceedance(q3_handle* handle, int standard, double* probability,
                                     double* standard_error);
/* Where the standard error says nothing, the one-sided 95 % bound that
 * --uncertainty prints instead (the rule of three): when no run exceeds
 * standard k, *upper = 3/N (at most 1); when every run does, *lower =
 * 1 - 3/N. A bound that does not apply is NaN. Either pointer may be NULL. */
Q3_API int q3_uncertainty_exceedance_bounds(q3_handle* handle, int standard, double* lower,
                                            double* upper);

/* ------------------------------------------------------------------------ */
/* The report (as --report OUT.pdf | OUT.html)                               */
/* ------------------------------------------------------------------------ */

/* Which computation of the handle the report describes: its last one of that
 * kind, made with the calls named, as the command line's mode does it. */
enum q3_report_mode {
  Q3_REPORT_RUN = 0,         /* q3_run: as --run FILE */
  Q3_REPORT_SENSITIVITY = 1, /* q3_sensitivity: as --sensitivity */
  Q3_REPORT_EXCEEDANCES = 2, /* q3_set_standard, q3_set_discharge, q3_run: as --standard */
  Q3_REPORT_ALLOWABLE = 3,   /* q3_allocate or q3_allocate_margin: as --allocate */
  Q3_REPORT_UNCERTAINTY = 4, /* q3_uncertainty: as --uncertainty */
  Q3_REPORT_CALIBRATION = 5  /* q3_calibrate: as --calibrate */
};

enum q3_paper {
  Q3_PAPER_LOCALE = 0, /* the locale's (LC_PAPER): Letter where it prints on Letter, else A4 */
  Q3_PAPER_A4 = 1,
  Q3_PAPER_LETTER = 2
};

typedef struct q3_report_options {
  int mode;              /* a q3_report_mode */
  const char* file_name; /* the input file as every page names it; NULL for none */
  int html;              /* 1: one web page (XHTML, graphs as SVG); 0: a PDF */
  int paper;             /* a q3_paper, for a PDF */
  const char* title;     /* the graphs' title, as --title; NULL for none */
  int mile_axis;         /* 1: distance by river mile, as --axis mile; 0: by reach */
  int grid;              /* 1: the dotted grid, as --grid */
  int mono;              /* 1: black on white, sets by line style, as --mono */
} q3_report_options;

/* Writes the report of the handle's computation `options->mode` to `path`
 * (whole or not at all): the inputs, the observed data and the profile table
 * as the printed report gives them, the fit statistics, what the mode found
 * (as the command line prints it) and the graphs of every profile with its
 * observations; the same as `--report` writes for the same inputs and mode
 * options, but for the run's date and times. Q3_ERR_NO_RESULTS when that
 * computation has not been made; a file error when the file cannot be
 * written. */
Q3_API int q3_report(q3_handle* handle, const q3_report_options* options, const char* path);

/* The report of a multiple simulation of the inputs of handles[0..count-1]
 * (at most 11, of one river: the same reaches), as --run FILE1 FILE2 ...
 * --report does; file_names[k] (NULL for none) names set k in the legend and
 * the summary, the first also on every page (options->file_name and
 * options->mode are not used). The handles' inputs are not changed; a
 * failure's message is kept in handles[0]. */
Q3_API int q3_report_multiple(q3_handle* const* handles, int count, const char* const* file_names,
                              const q3_report_options* options, const char* path);

/* ------------------------------------------------------------------------ */
/* Reserved: calls for spreading runs over several processes or machines     */
/* (chunks of a Monte Carlo analysis) are added below this line.             */
/* ------------------------------------------------------------------------ */

/* An uncertainty analysis in parts, to spread its runs over processes or
 * machines. The plan (the checks, the baseline run and the factors of every
 * run) is a pure function of the inputs, the standards and the settings, so
 * each process makes its own; each computes the runs of its share into a
 * part; parts travel as bytes and merge in any order; and the part of all
 * runs finishes into the very answer q3_uncertainty gives for the same
 * arguments:
 *
 *   q3_plan_uncertainty(h, runs, groups, cv, n, seed, &plan);
 *   q3_uncertainty_runs(h, plan, 0, 5000, 0, &a);        (here)
 *   q3_uncertainty_runs(h2, plan2, 5000, 5000, 0, &b);   (anywhere)
 *   q3_merge_uncertainty_parts(h, a, b);                 (a now holds both)
 *   q3_finish_uncertainty(h, plan, a, 0);                (as after q3_uncertainty)
 *
 * Plans and parts are given back with their free calls. A call that fails
 * leaves its message in the handle it was given. */
typedef struct q3_uncertainty_plan q3_uncertainty_plan;
typedef struct q3_uncertainty_part q3_uncertainty_part;

/* The plan of the analysis that q3_uncertainty(h, runs, groups, cv, n, seed,
 * ...) makes of the handle's inputs and standards, with the same checks. */
Q3_API int q3_plan_uncertainty(q3_handle* handle, int runs, const int* groups, const double* cv,
                               int n, uint64_t seed, q3_uncertainty_plan** out);
Q3_API void q3_free_uncertainty_plan(q3_uncertainty_plan* plan);

/* Runs first .. first + count - 1 (run numbers from 0) of the plan on
 * `threads` threads (0: one per processor) into a new part. A run that fails
 * does not fail the call: the part keeps it, and finishing reports it as
 * q3_uncertainty would. */
Q3_API int q3_uncertainty_runs(q3_handle* handle, const q3_uncertainty_plan* plan, int64_t first,
                               int64_t count, int threads, q3_uncertainty_part** out);

/* Takes `from` into `into`: parts of the same analysis that hold none of the
 * same runs. `from` is not changed. */
Q3_API int q3_merge_uncertainty_parts(q3_handle* handle, q3_uncertainty_part* into,
                                      const q3_uncertainty_part* from);

/* The part as bytes, as q3_save_text gives a text: `*length` receives their
 * number, and with buffer NULL and size 0 only that is given; otherwise the
 * bytes are written when they fit in `size`, else Q3_ERR_BUFFER. */
Q3_API int q3_save_uncertainty_part(q3_handle* handle, const q3_uncertainty_part* part,
                                    char* buffer, size_t size, size_t* length);
/* A part from its bytes; Q3_ERR_ARGUMENT for bytes that are not a whole part
 * made by this library on a machine of the same byte order. */
Q3_API int q3_load_uncertainty_part(q3_handle* handle, const char* bytes, size_t length,
                                    q3_uncertainty_part** out);
Q3_API void q3_free_uncertainty_part(q3_uncertainty_part* part);

/* The answer from the part of every run of the plan: the handle then holds
 * it as after q3_uncertainty (q3_uncertainty_profile and the other calls
 * above). Should a percentile's ranks have left the window the parts keep
 * (values that did not arrive in a random order), the runs are made once
 * more here, on `threads` threads, for the exact answer. */
Q3_API int q3_finish_uncertainty(q3_handle* handle, const q3_uncertainty_plan* plan,
                                 const q3_uncertainty_part* all, int threads);

#ifdef __cplusplus
}
#endif

#endif /* QUELMA3_QUELMA3_H */
