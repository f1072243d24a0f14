/* The optimisers of NLopt that calibration does not use. Calibration runs a
 * controlled random search (CRS2 with local mutation) and then BOBYQA, and
 * the browser build compiles only those, NLopt's interface and its helpers.
 * NLopt's dispatcher still names every algorithm it has, so each of the
 * others is here, with the signature its own header gives, and answers that
 * it is not available. That keeps some 400 kB of unused code out of the
 * module the page loads. */
#include "auglag.h"
#include "cdirect.h"
#include "cobyla.h"
#include "direct.h"
#include "esch.h"
#include "isres.h"
#include "luksan.h"
#include "mlsl.h"
#include "mma.h"
#include "neldermead.h"
#include "newuoa.h"
#include "praxis.h"
#include "slsqp.h"

/* A negative nlopt_result, which NLopt's callers take as failure. The definitions below return it
   at once: they do not call the objective, read the stopping criteria or write x and minf, so a
   caller must not take a minimum from them. */
#define UNUSED NLOPT_INVALID_ARGS

/* C links by name alone, so a wrong parameter list would go unnoticed by the linker. Including the
   header that declares the function turns a mismatch into a compile error; keep both in step. The
   subsidiary optimiser sub_opt is neither run nor destroyed here and stays the caller's. */
nlopt_result auglag_minimize(int n, nlopt_func f, void* f_data, int m, nlopt_constraint* fc, int p,
                             nlopt_constraint* h, const double* lb, const double* ub, double* x,
                             double* minf, nlopt_stopping* stop, nlopt_opt sub_opt,
                             int sub_has_fc) {
  return UNUSED;
}

/* Declared beside mma_minimize in mma.h, but with one more parameter, the preconditioner pre,
   between the constraints and the bounds. */
nlopt_result ccsa_quadratic_minimize(unsigned n, nlopt_func f, void* f_data, unsigned m,
                                     nlopt_constraint* fc, nlopt_precond pre, const double* lb,
                                     const double* ub, double* x, double* minf,
                                     nlopt_stopping* stop, nlopt_opt dual_opt, int inner_maxeval,
                                     unsigned verbose) {
  return UNUSED;
}

nlopt_result mma_minimize(unsigned n, nlopt_func f, void* f_data, unsigned m, nlopt_constraint* fc,
                          const double* lb, const double* ub, double* x, double* minf,
                          nlopt_stopping* stop, nlopt_opt dual_opt, int inner_maxeval,
                          unsigned verbose) {
  return UNUSED;
}

/* The scaled and unscaled entry points are separate symbols, so each needs its own definition;
   which_alg picks a variant and makes no difference here. */
nlopt_result cdirect(int n, nlopt_func f, void* f_data, const double* lb, const double* ub,
                     double* x, double* minf, nlopt_stopping* stop, double magic_eps,
                     int which_alg) {
  return UNUSED;
}

nlopt_result cdirect_unscaled(int n, nlopt_func f, void* f_data, const double* lb, const double* ub,
                              double* x, double* minf, nlopt_stopping* stop, double magic_eps,
                              int which_alg) {
  return UNUSED;
}

/* The parents and offspring counts are not looked at, so zero, which elsewhere can ask for a
   default, gets the same answer as any other number. */
nlopt_result chevolutionarystrategy(unsigned n, nlopt_func f, void* f_data, const double* lb,
                                    const double* ub, double* x, double* minf, nlopt_stopping* stop,
                                    unsigned parents, unsigned offspring) {
  return UNUSED;
}

/* Takes both inequality constraints (m, fc) and equality constraints (p, h); even with m and p
   zero the problem is refused. */
nlopt_result cobyla_minimize(unsigned n, nlopt_func f, void* f_data, unsigned m,
                             nlopt_constraint* fc, unsigned p, nlopt_constraint* h,
                             const double* lb, const double* ub, double* x, double* minf,
                             nlopt_stopping* stop, const double* dx) {
  return UNUSED;
}

/* This one has its own result type and objective type, from direct.h, so UNUSED would be a value
   of the wrong enumeration. The logfile is not written to and force_stop is not read. */
direct_return_code direct_optimize(direct_objective_func f, void* f_data, int dimension,
                                   const double* lower_bounds, const double* upper_bounds,
                                   double* x, double* minf, int max_feval, int max_iter,
                                   double start, double maxtime, double magic_eps,
                                   double magic_eps_abs, double volume_reltol, double sigma_reltol,
                                   int* force_stop, double fglobal, double fglobal_reltol,
                                   FILE* logfile, direct_algorithm algorithm) {
  return DIRECT_INVALID_ARGS;
}

/* Here n and m are signed, unlike in cobyla_minimize; the types follow each header and should not
   be made uniform. */
nlopt_result isres_minimize(int n, nlopt_func f, void* f_data, int m, nlopt_constraint* fc, int p,
                            nlopt_constraint* h, const double* lb, const double* ub, double* x,
                            double* minf, nlopt_stopping* stop, int population) {
  return UNUSED;
}

/* The three luksan functions share their first nine parameters and differ in the integers after
   them: none more here, method in luksan_plip, mos1 and mos2 in luksan_pnet. */
nlopt_result luksan_plis(int n, nlopt_func f, void* f_data, const double* lb, const double* ub,
                         double* x, double* minf, nlopt_stopping* stop, int mf) {
  return UNUSED;
}

nlopt_result luksan_plip(int n, nlopt_func f, void* f_data, const double* lb, const double* ub,
                         double* x, double* minf, nlopt_stopping* stop, int mf, int method) {
  return UNUSED;
}

nlopt_result luksan_pnet(int n, nlopt_func f, void* f_data, const double* lb, const double* ub,
                         double* x, double* minf, nlopt_stopping* stop, int mf, int mos1,
                         int mos2) {
  return UNUSED;
}

/* As with sub_opt in auglag_minimize, local_opt is left untouched, and its ownership does not
   change. */
nlopt_result mlsl_minimize(int n, nlopt_func f, void* f_data, const double* lb, const double* ub,
                           double* x, double* minf, nlopt_stopping* stop, nlopt_opt local_opt,
                           int Nsamples, int lds) {
  return UNUSED;
}

/* The order differs from the functions around it: x comes before the bounds and minf after stop,
   and the objective is a newuoa_func rather than an nlopt_func. */
nlopt_result newuoa(int n, int npt, double* x, const double* lb, const double* ub, double rhobeg,
                    nlopt_stopping* stop, double* minf, newuoa_func calfun, void* calfun_data) {
  return UNUSED;
}

/* This and sbplx_minimize are both declared in neldermead.h; neither calls the other here, so each
   can be replaced by itself. */
nlopt_result nldrmd_minimize(int n, nlopt_func f, void* f_data, const double* lb, const double* ub,
                             double* x, double* minf, const double* xstep, nlopt_stopping* stop) {
  return UNUSED;
}

nlopt_result sbplx_minimize(int n, nlopt_func f, void* f_data, const double* lb, const double* ub,
                            double* x, double* minf, const double* xstep0, nlopt_stopping* stop) {
  return UNUSED;
}

/* The nlopt_ prefix belongs to the linked name, although this is an internal algorithm and not
   part of the public interface. */
nlopt_result nlopt_slsqp(unsigned n, nlopt_func f, void* f_data, unsigned m, nlopt_constraint* fc,
                         unsigned p, nlopt_constraint* h, const double* lb, const double* ub,
                         double* x, double* minf, nlopt_stopping* stop) {
  return UNUSED;
}

/* The trailing underscore is part of the name the linker looks for. The objective is a
   praxis_func, and minf comes last, after stop. */
nlopt_result praxis_(double t0, double machep, double h0, int n, double* x, praxis_func f,
                     void* f_data, nlopt_stopping* stop, double* minf) {
  return UNUSED;
}
