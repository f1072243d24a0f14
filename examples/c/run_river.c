/* Runs a river through the QUELMA3 library and prints the total toxicant in
 * the water column at the downstream end.
 *
 *   cc run_river.c $(pkg-config --cflags --libs quelma3) -o run_river
 *   ./run_river examples/cedar_river.qm3
 */
#include <quelma3/quelma3.h>
#include <stdio.h>
#include <stdlib.h>

static void show_progress(int reach, int reaches, void* user) {
  (void)user;
  fprintf(stderr, "\rSimulating in reach %d of %d", reach, reaches);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.qm3\n", argv[0]);
    return 2;
  }
  q3_handle* river = NULL;
  if (q3_open(argv[1], &river) != Q3_OK) {
    fprintf(stderr, "%s\n", q3_last_message(river));
    q3_close(river);
    return 1;
  }
  if (q3_run(river, show_progress, NULL) != Q3_OK) {
    fprintf(stderr, "\n%s\n", q3_last_message(river));
    q3_close(river);
    return 1;
  }
  fprintf(stderr, "\n");

  const int n = q3_point_count(river);
  double* mile = malloc(sizeof(double) * (size_t)n);
  double* total = malloc(sizeof(double) * (size_t)n);
  char units[81];
  if (!mile || !total || q3_profile(river, "RiverMile", mile, n) != Q3_OK ||
      q3_profile(river, "TotalWater", total, n) != Q3_OK ||
      q3_get_text(river, "ConcentrationUnits", 0, 0, units, sizeof units) != Q3_OK) {
    fprintf(stderr, "%s\n", q3_last_message(river));
    free(mile);
    free(total);
    q3_close(river);
    return 1;
  }
  printf("QUELMA3 %s: total toxicant at river mile %.17g: %.17g %s\n", q3_version(), mile[n - 1],
         total[n - 1], units);
  free(mile);
  free(total);
  q3_close(river);
  return 0;
}
