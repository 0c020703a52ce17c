/* The census in plain C: the yardstick's list, loop and report. The
 * yardstick (plain_c_baseline.c) runs them once; the benchmark times the
 * loop beside the census loop. Same words, same partitions, same circular
 * list with its linear search and its fresh tail walk. */

#include "plain_c_loop.h"

#include <stdio.h>
#include <stdlib.h>

/* Each word is reduced to its symbol counts, sorted largest first, and those counts are looked up
   in a circular list, where a match is incremented and a miss is appended at the tail. All
   functions share the list through head, so printing and copying see the records in order of first
   appearance. Releasing empties the list, which a further run needs for its distinct count,
   restarted at 0, to match the records. */
struct record {
  int part_count;
  int parts[6];
  int tally;
  struct record *next;
};

static struct record *head;

static void tally(int part_count, const int *counts, int *distinct) {
  struct record *cursor = head;
  struct record *tail;
  struct record *added;
  int slot;
  if (head != NULL) {
    do {
      if (cursor->part_count == part_count) {
        /* slot reaches part_count only when every part matched. */
        for (slot = 0; slot < part_count && cursor->parts[slot] == counts[slot]; ++slot) {
        }
        if (slot == part_count) {
          ++cursor->tally;
          return;
        }
      }
      cursor = cursor->next;
    } while (cursor != head);
  }
  added = malloc(sizeof *added);
  if (added == NULL) {
    exit(1);
  }
  added->part_count = part_count;
  added->tally = 1;
  for (slot = 0; slot < part_count; ++slot) {
    added->parts[slot] = counts[slot];
  }
  if (head == NULL) {
    head = added;
    added->next = added;
    *distinct = 1;
    return;
  }
  added->next = head;
  cursor = head;
  /* Stops with tail on the record that still points to head, the old end of the circle. */
  do {
    tail = cursor;
    cursor = tail->next;
  } while (cursor != head);
  ++*distinct;
  tail->next = added;
}

int plain_c_census_loop(void) {
  int distinct = 0;
  for (int word = 0; word < 46656; ++word) {
    int digits[6];
    int counts[6] = {0, 0, 0, 0, 0, 0};
    int remaining = word;
    int part_count = 0;
    for (int k = 0; k < 6; ++k) {
      /* Lowest digit first, filled from the back: word 8 gives digits 0 0 0 0 1 2, hence sorted
         counts 4 1 1 0 0 0 and three parts. */
      digits[5 - k] = remaining % 6;
      remaining /= 6;
    }
    for (int k = 0; k < 6; ++k) {
      ++counts[digits[k]];
    }
    for (int i = 0; i < 5; ++i) {
      for (int j = i + 1; j < 6; ++j) {
        if (counts[i] < counts[j]) {
          const int larger = counts[j];
          counts[j] = counts[i];
          counts[i] = larger;
        }
      }
    }
    /* The bound matters when all six symbols occur and no zero ends the scan. */
    while (part_count < 6 && counts[part_count] != 0) {
      ++part_count;
    }
    tally(part_count, counts, &distinct);
  }
  return distinct;
}

void plain_c_print_report(int distinct) {
  struct record *cursor = head;
  do {
    for (int slot = 0; slot < cursor->part_count; ++slot) {
      printf("%d ", cursor->parts[slot]);
    }
    printf("%15.d\n", cursor->tally);
    cursor = cursor->next;
  } while (cursor != head);
  printf("\nNumber of partitions = %d", distinct);
}

int plain_c_tallies(int *tallies, int room) {
  int held = 0;
  struct record *cursor = head;
  if (head == NULL) {
    return 0;
  }
  do {
    if (held < room) {
      tallies[held] = cursor->tally;
    }
    /* Counts past room too, so a caller can detect a longer list. */
    ++held;
    cursor = cursor->next;
  } while (cursor != head);
  return held;
}

void plain_c_release_list(void) {
  struct record *cursor;
  if (head == NULL) {
    return;
  }
  cursor = head->next;
  while (cursor != head) {
    /* Read before the free, which ends the record's life. */
    struct record *following = cursor->next;
    free(cursor);
    cursor = following;
  }
  free(head);
  head = NULL;
}
