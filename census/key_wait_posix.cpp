// The key wait on a POSIX terminal: no echo, one key at a time, and the
// user's settings put back on every way out, signals included.
//
// The whole wait is one loop, wait_for_key_press. The signal handlers only
// note which signal came, and the signals they handle are blocked all the
// time but in the one call where the loop sleeps; right after it, the loop
// deals with what they noted: it puts the user's settings back, stops,
// takes the terminal again, or returns the signal that is to end the
// program.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "key_wait.h"

namespace {

// The bytes of one key (ESC [ A for an arrow) arrive together; whatever
// follows the byte before it this closely belongs to the same key. The build
// sets the window, so that its tests know it too.
constexpr long KEY_WINDOW_MILLISECONDS = CENSUS_KEY_WINDOW_MILLISECONDS;
constexpr int KEY_BUFFER_SIZE = 32;

// ---- Terminal settings -------------------------------------------------

// Signal keys (Ctrl-C, Ctrl-\, Ctrl-Z) keep their meaning; every other key,
// Ctrl-S and Ctrl-V included, ends the wait.
constexpr tcflag_t WAIT_LOCAL_MODES_OFF = ICANON | ECHO | IEXTEN;
constexpr tcflag_t WAIT_INPUT_MODES_OFF = IXON;

bool has_wait_modes(const termios &settings) {
  return (settings.c_lflag & WAIT_LOCAL_MODES_OFF) == 0 &&
         (settings.c_iflag & WAIT_INPUT_MODES_OFF) == 0 && settings.c_cc[VMIN] == 1 &&
         settings.c_cc[VTIME] == 0;
}

termios wait_settings_for(const termios &user_settings) {
  termios waiting_settings = user_settings;
  waiting_settings.c_lflag &= ~WAIT_LOCAL_MODES_OFF;
  waiting_settings.c_iflag &= ~WAIT_INPUT_MODES_OFF;
  waiting_settings.c_cc[VMIN] = 1;
  waiting_settings.c_cc[VTIME] = 0;
  return waiting_settings;
}

// A change can be reported as interrupted whether it was made or not, and
// one reported as made can have been made in part: the settings read back
// decide, and any other change is undone.
bool put_wait_settings_in_place(const termios &user_settings, int when) {
  const termios waiting_settings = wait_settings_for(user_settings);
  while (tcsetattr(STDIN_FILENO, when, &waiting_settings) != 0 && errno == EINTR) {
  }
  termios now = {};
  if (tcgetattr(STDIN_FILENO, &now) == 0 && has_wait_modes(now)) {
    return true;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &user_settings);
  return false;
}

// Takes the terminal's settings as the user's, and puts the wait's in place.
bool take_the_terminal(termios &user_settings, int when) {
  return tcgetattr(STDIN_FILENO, &user_settings) == 0 &&
         put_wait_settings_in_place(user_settings, when);
}

// Only the terminal's foreground process group may change the settings of
// its controlling terminal; a job in the background leaves them to the
// shell. A terminal that is not the controlling one (ENOTTY), or has hung
// up, has no other group in the foreground.
bool in_the_background() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground != -1 && foreground != getpgrp();
}

// ---- Signals -------------------------------------------------------------

// What the handlers noted, for the loop: the first signal that is to end
// the program and the last that is to stop it. A continue needs no note:
// waking the loop is all it does.
constexpr int NO_ENDING_SIGNAL = 0;
volatile std::sig_atomic_t noted_ending;
volatile std::sig_atomic_t noted_stop;

extern "C" {

void note_ending(int signal_number) {
  if (noted_ending == NO_ENDING_SIGNAL) {
    noted_ending = signal_number;
  }
}

void note_stop(int signal_number) {
  noted_stop = signal_number;
}

void wake_the_loop(int /*signal_number*/) {}

}  // extern "C"

using signal_handler = void (*)(int);

struct signal_catch {
  bool caught;
  struct sigaction previous;
};

// A signal number that cannot be caught (those the C library keeps for
// itself) is left alone.
signal_catch signal_catches[NSIG];

sigset_t handled_signals;

bool is_stop_signal(int signal_number) {
  return signal_number == SIGTSTP || signal_number == SIGTTIN || signal_number == SIGTTOU;
}

// The signals whose default action leaves the process running or stops it,
// and the two that cannot be caught.
bool ends_by_default(int signal_number) {
  switch (signal_number) {
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGKILL:
      return false;
    default:
      return true;
  }
}

bool is_ignored(int signal_number) {
  struct sigaction current = {};
  sigaction(signal_number, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

// Signals ignored when the program starts (SIGHUP under nohup, SIGINT and
// SIGTSTP in a script) stay ignored. A continue wakes the loop even so:
// ignored, it continues the program all the same.
signal_handler handler_for(int signal_number) {
  if (signal_number == SIGCONT) {
    return wake_the_loop;
  }
  if (is_ignored(signal_number)) {
    return nullptr;
  }
  if (is_stop_signal(signal_number)) {
    return note_stop;
  }
  return ends_by_default(signal_number) ? note_ending : nullptr;
}

// No handler runs inside another.
bool catch_signal(int signal_number, signal_handler handler, struct sigaction *previous) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = handled_signals;
  return sigaction(signal_number, &action, previous) == 0;
}

// Blocks the handled signals, then catches them; returns the signal mask
// that the program had.
sigset_t catch_signals() {
  sigemptyset(&handled_signals);
  for (int signal_number = 1; signal_number != NSIG; ++signal_number) {
    if (handler_for(signal_number) != nullptr) {
      sigaddset(&handled_signals, signal_number);
    }
  }
  sigset_t starting_mask;
  sigprocmask(SIG_BLOCK, &handled_signals, &starting_mask);
  for (int signal_number = 1; signal_number != NSIG; ++signal_number) {
    const signal_handler handler = handler_for(signal_number);
    signal_catch &entry = signal_catches[signal_number];
    entry.caught = handler != nullptr && catch_signal(signal_number, handler, &entry.previous);
  }
  return starting_mask;
}

void release_signals() {
  for (int signal_number = 1; signal_number != NSIG; ++signal_number) {
    if (signal_catches[signal_number].caught) {
      sigaction(signal_number, &signal_catches[signal_number].previous, nullptr);
    }
  }
}

sigset_t only(int signal_number) {
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  return just_this;
}

// Raised while blocked and let through alone at its default action, the
// signal takes effect before any other handled one can.
void take_effect_by_default(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal_number, &action, nullptr);
  static_cast<void>(raise(signal_number));
  const sigset_t just_this = only(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
}

// Stops the program by a stop signal, as if it had not been caught, until
// it is continued. Returns whether it stopped: a stop signal sent to an
// orphaned process group, which nobody would continue, is discarded. The
// continue signal waits, blocked, for the loop's next sleep.
bool stop_by(int stop_signal) {
  take_effect_by_default(stop_signal);
  catch_signal(stop_signal, note_stop, nullptr);
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGCONT) == 1;
}

// A job in the background stops until brought to the foreground, as job
// control stops one that changes or reads its terminal: by SIGTTOU, or
// SIGTTIN where SIGTTOU is ignored. Returns whether it was continued; where
// both are ignored, or its process group is orphaned, it cannot wait.
bool stop_in_the_background() {
  if (signal_catches[SIGTTOU].caught) {
    return stop_by(SIGTTOU);
  }
  return signal_catches[SIGTTIN].caught && stop_by(SIGTTIN);
}

// ---- The wait ------------------------------------------------------------

long milliseconds_now() {
  constexpr long MILLISECONDS_PER_SECOND = 1000;
  constexpr long NANOSECONDS_PER_MILLISECOND = 1000000;
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * MILLISECONDS_PER_SECOND + now.tv_nsec / NANOSECONDS_PER_MILLISECOND;
}

// How long the loop sleeps: not at all while the wait's settings are not in
// place, without end until the key comes, then until the key's window
// closes, however many signals come meanwhile.
const timespec *sleep_limit(bool in_place, bool key_came, long window_end, timespec &limit) {
  constexpr long NANOSECONDS_PER_MILLISECOND = 1000000;
  constexpr long MILLISECONDS_PER_SECOND = 1000;
  limit = {};
  if (!in_place) {
    return &limit;
  }
  if (!key_came) {
    return nullptr;
  }
  const long left = std::max(window_end - milliseconds_now(), 0L);
  limit.tv_sec = left / MILLISECONDS_PER_SECOND;
  limit.tv_nsec = left % MILLISECONDS_PER_SECOND * NANOSECONDS_PER_MILLISECOND;
  return &limit;
}

// Reads what the terminal holds, never more: a read that waited would keep
// the blocked signals waiting too. What fails here (another reader took the
// bytes, the terminal hung up) the next sleep tells.
void read_what_came() {
  int available = 0;
  unsigned char bytes[KEY_BUFFER_SIZE];
  static_cast<void>(ioctl(STDIN_FILENO, FIONREAD, &available));
  [[maybe_unused]] const ssize_t got =
      read(STDIN_FILENO, bytes, std::min(available, KEY_BUFFER_SIZE));
}

// Puts the wait's settings in place: taken afresh where they were not, at
// the start and after a stop, when the settings that the terminal has are
// the user's; put back where they were, as after SIGSTOP and a continue a
// shell may have put others there.
bool put_in_place(termios &user_settings, bool in_place, int when) {
  return in_place ? put_wait_settings_in_place(user_settings, TCSANOW)
                  : take_the_terminal(user_settings, when);
}

// Waits for the key and swallows the rest of it. Returns NO_ENDING_SIGNAL
// once the wait is over, the user's settings put back where the wait had
// put its own; or the signal that is to end the program, once they are put
// back.
int wait_for_key_press(const sigset_t &sleep_mask) {
  termios user_settings = {};
  bool in_place = false;
  // Keys typed before the wait are dropped; after a stop, nothing is: a key
  // that has come still counts.
  int when = TCSAFLUSH;
  bool key_came = false;
  long window_end = 0;
  pollfd input = {};
  input.fd = STDIN_FILENO;
  input.events = POLLIN;
  for (;;) {
    timespec limit = {};
    const int ready =
        ppoll(&input, 1, sleep_limit(in_place, key_came, window_end, limit), &sleep_mask);
    const bool interrupted = ready < 0 && errno == EINTR;
    // Whoever has the terminal in the foreground has its settings.
    const bool background = in_the_background();
    if (background) {
      in_place = false;
    }
    if (in_place && (noted_ending != NO_ENDING_SIGNAL || noted_stop != 0)) {
      tcsetattr(STDIN_FILENO, TCSANOW, &user_settings);
      in_place = false;
    }
    if (noted_ending != NO_ENDING_SIGNAL) {
      return noted_ending;
    }
    if (noted_stop != 0) {
      const int stop_signal = noted_stop;
      noted_stop = 0;
      stop_by(stop_signal);
      continue;
    }
    if (background) {
      if (!stop_in_the_background()) {
        return NO_ENDING_SIGNAL;
      }
      continue;
    }
    if (!put_in_place(user_settings, in_place, when)) {
      return NO_ENDING_SIGNAL;
    }
    // Just taken, the settings have not been slept on yet.
    const bool just_taken = !in_place;
    in_place = true;
    when = TCSANOW;
    if (just_taken || interrupted) {
      continue;
    }
    // After a hangup the terminal gives no more input.
    if (ready <= 0 || (input.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      break;
    }
    read_what_came();
    key_came = true;
    window_end = milliseconds_now() + KEY_WINDOW_MILLISECONDS;
  }
  // Flushing drops any byte of the key that came too late to be read.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &user_settings);
  return NO_ENDING_SIGNAL;
}

// Open only for writing (census 0>/dev/tty), a terminal gives no key.
bool can_read_keys() {
  const int status_flags = fcntl(STDIN_FILENO, F_GETFL);
  return status_flags != -1 && (status_flags & O_ACCMODE) != O_WRONLY;
}

}  // namespace

void wait_for_key() {
  // Where no key can be read, nothing is touched: neither the settings nor
  // the keys typed ahead, which belong to the shell.
  if (isatty(STDIN_FILENO) == 0 || !can_read_keys()) {
    return;
  }
  // The report out on the terminal first, with every signal as the program
  // started with it: nothing needs putting back yet, so Ctrl-C ends a wait
  // for output held by Ctrl-S at once. A job in the background would stop
  // here with no signal caught, and one that ended it then would end it
  // stopped, which a shell (bash) can leave listed as stopped, never reaped:
  // it drains once in the foreground, with the settings.
  if (!in_the_background()) {
    static_cast<void>(tcdrain(STDIN_FILENO));
  }
  const sigset_t starting_mask = catch_signals();
  const int ending_signal = wait_for_key_press(starting_mask);
  release_signals();
  if (ending_signal != NO_ENDING_SIGNAL) {
    take_effect_by_default(ending_signal);
  }
  sigprocmask(SIG_SETMASK, &starting_mask, nullptr);
}
