#ifndef CENSUS_BENCH_PLAIN_C_LOOP_H
#define CENSUS_BENCH_PLAIN_C_LOOP_H

/* The census loop of the plain C yardstick, for the benchmark to time beside
 * the census's own. */

#ifdef __cplusplus
extern "C" {
#endif

/* Tallies every word into the yardstick's list and returns the number of
 * distinct partitions. The list must be empty: released, or never filled. */
int plain_c_census_loop(void);

/* Copies the tallies, in list order, into at most room slots and returns
 * how many records the list holds. */
int plain_c_tallies(int *tallies, int room);

/* Frees every record and leaves the list empty. */
void plain_c_release_list(void);

#ifdef __cplusplus
}
#endif

#endif
