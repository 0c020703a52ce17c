// The key wait that ends the run; each platform has a file of its own.

#ifndef CENSUS_KEY_WAIT_H
#define CENSUS_KEY_WAIT_H

// Waits for one key press on the console, without echo, and discards the key.
// Returns at once when no key can be read from standard input: when it is
// not a console, or a console open only for writing.
void wait_for_key();

#endif
