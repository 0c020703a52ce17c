/* The census in plain C: the yardstick, and a loop for the benchmark to
 * time beside the census's own. */

#ifndef CENSUS_BENCH_PLAIN_C_LOOP_H
#define CENSUS_BENCH_PLAIN_C_LOOP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Tallies every word into the yardstick's list and returns the number of
 * distinct partitions. The list must be empty: released, or never filled. */
int plain_c_census_loop(void);

/* Prints the report of the filled list, as census does, to standard
 * output. */
void plain_c_print_report(int distinct);

/* Copies the tallies, in list order, into at most room slots and returns
 * how many records the list holds. */
int plain_c_tallies(int *tallies, int room);

/* Frees every record and leaves the list empty. */
void plain_c_release_list(void);

#ifdef __cplusplus
}
#endif

#endif
