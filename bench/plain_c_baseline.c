/* The census in plain C, built at -O3: the yardstick for the instructions
 * the program spends, start-up included. Same words, same partitions, same
 * circular list with its linear search and its fresh tail walk. */

#include <stdio.h>
#include <stdlib.h>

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
  do {
    tail = cursor;
    cursor = tail->next;
  } while (cursor != head);
  ++*distinct;
  tail->next = added;
}

int main(void) {
  int distinct = 0;
  int word, k, i, j, n, part_count, slot;
  int digits[6], counts[6];
  struct record *cursor;
  for (word = 0; word < 46656; ++word) {
    n = word;
    for (k = 0; k < 6; ++k) {
      digits[5 - k] = n % 6;
      n /= 6;
    }
    for (k = 0; k < 6; ++k) {
      counts[k] = 0;
    }
    for (k = 0; k < 6; ++k) {
      ++counts[digits[k]];
    }
    for (i = 0; i < 5; ++i) {
      for (j = i + 1; j < 6; ++j) {
        if (counts[i] < counts[j]) {
          n = counts[i];
          counts[i] = counts[j];
          counts[j] = n;
        }
      }
    }
    for (part_count = 0; part_count < 6 && counts[part_count] != 0; ++part_count) {
    }
    tally(part_count, counts, &distinct);
  }
  cursor = head;
  do {
    for (slot = 0; slot < cursor->part_count; ++slot) {
      printf("%d ", cursor->parts[slot]);
    }
    printf("%15.d\n", cursor->tally);
    cursor = cursor->next;
  } while (cursor != head);
  printf("\nNumber of partitions = %d", distinct);
  return fflush(stdout) == 0 ? 0 : 1;
}
