/* The census in plain C, built at -O3: the yardstick for the instructions
 * the program spends, start-up included. */

#include "plain_c_loop.h"

#include <stdio.h>

int main(void) {
  plain_c_print_report(plain_c_census_loop());
  return fflush(stdout) == 0 ? 0 : 1;
}
