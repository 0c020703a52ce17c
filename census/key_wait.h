#ifndef CENSUS_KEY_WAIT_H
#define CENSUS_KEY_WAIT_H

// Waits for one key press on the console, without echo, and discards the key.
// Returns at once when standard input is not a console: nobody is there to press.
void wait_for_key();

#endif
