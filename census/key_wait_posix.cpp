// The key wait on a POSIX terminal: no echo, one key at a time, and the
// user's settings put back on every way out, signals included.
//
// The whole wait is one loop, wait_for_key_press. The signal handlers only
// note which signal came, and the signals they handle are blocked all the
// time but in the one call where the loop sleeps; right after it, the loop
// sees what they noted and chooses its way out, if any: the signal that is
// to end the program, a stop, the terminal lost to the background, a
// terminal that cannot be set for the wait, or the key. Each puts the
// user's settings back in one place, leave_the_wait, and only over the
// wait's own.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>

#include "key_wait.h"

namespace {

// The bytes of one key (ESC [ A for an arrow) arrive together; whatever
// follows the byte before it this closely belongs to the same key. The build
// sets the window, so that its tests know it too.
constexpr std::int64_t KEY_WINDOW_MILLISECONDS = CENSUS_KEY_WINDOW_MILLISECONDS;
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

// The settings the terminal reports, field by field: a structure's padding
// and a kernel's private fields take no part.
bool same_settings(const termios &one, const termios &other) {
  return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
         one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag &&
         cfgetispeed(&one) == cfgetispeed(&other) && cfgetospeed(&one) == cfgetospeed(&other) &&
         std::equal(std::begin(one.c_cc), std::end(one.c_cc), std::begin(other.c_cc));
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
// the program, the last that is to stop it, and whether it was continued,
// after which the terminal may hold anyone's settings.
constexpr int NO_ENDING_SIGNAL = 0;
volatile std::sig_atomic_t noted_ending;
volatile std::sig_atomic_t noted_stop;
volatile std::sig_atomic_t noted_continue;

extern "C" {

void note_ending(int signal_number) {
  if (noted_ending == NO_ENDING_SIGNAL) {
    noted_ending = signal_number;
  }
}

void note_stop(int signal_number) {
  noted_stop = signal_number;
}

void note_continue(int /*signal_number*/) {
  noted_continue = 1;
}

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
// SIGTSTP in a script) stay ignored. A continue is noted even so: ignored,
// it continues the program all the same.
signal_handler handler_for(int signal_number) {
  if (signal_number == SIGCONT) {
    return note_continue;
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

std::int64_t milliseconds_now() {
  constexpr std::int64_t MILLISECONDS_PER_SECOND = 1000;
  constexpr long NANOSECONDS_PER_MILLISECOND = 1000000;
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * MILLISECONDS_PER_SECOND +
         now.tv_nsec / NANOSECONDS_PER_MILLISECOND;
}

// The terminal as the wait holds it: the user's settings, once taken, and
// the wait's, as the terminal reported them once put in place.
struct terminal_hold {
  bool taken;
  termios user_settings;
  termios wait_settings;
};

// Puts the wait's settings in place; false where the terminal does not take
// them whole. The settings it has are the user's, unless they are the
// wait's own: a shell (ksh93, dash) hands a job that SIGSTOP stopped back
// the settings it stopped with, and the user's are still those taken
// before. Keys typed before the wait are dropped; after a stop nothing is,
// as a key that has come still counts. A change can be reported as
// interrupted whether it was made or not, and one reported as made can have
// been made in part: the settings read back decide.
bool take_the_terminal(terminal_hold &hold) {
  termios now = {};
  if (tcgetattr(STDIN_FILENO, &now) != 0) {
    return false;
  }
  if (!hold.taken || !same_settings(now, hold.wait_settings)) {
    hold.user_settings = now;
  }
  const int when = hold.taken ? TCSANOW : TCSAFLUSH;
  hold.taken = true;
  const termios waiting_settings = wait_settings_for(hold.user_settings);
  while (tcsetattr(STDIN_FILENO, when, &waiting_settings) != 0 && errno == EINTR) {
  }
  return tcgetattr(STDIN_FILENO, &hold.wait_settings) == 0 && has_wait_modes(hold.wait_settings);
}

// The one place where the user's settings are put back: by a job in the
// foreground, and only over the wait's own. Settings that another program
// put in place meanwhile, a pager's in census | less, stay as it left them.
void put_user_settings_back(const terminal_hold &hold, int when) {
  termios now = {};
  if (hold.taken && !in_the_background() && tcgetattr(STDIN_FILENO, &now) == 0 &&
      same_settings(now, hold.wait_settings)) {
    tcsetattr(STDIN_FILENO, when, &hold.user_settings);
  }
}

// The key's first byte opens its window, which closes KEY_WINDOW_MILLISECONDS
// after the last byte read.
struct key_window {
  bool open;
  std::int64_t closes_at;
};

// How long the loop sleeps: not at all while the wait's settings are not in
// place, so that the signals that came meanwhile (before the wait, during a
// stop) are noted before the terminal is taken; without end until the key
// comes; then until the key's window closes, however many signals come
// meanwhile.
const timespec *sleep_limit(bool in_place, const key_window &key, timespec &limit) {
  constexpr long NANOSECONDS_PER_MILLISECOND = 1000000;
  constexpr long MILLISECONDS_PER_SECOND = 1000;
  limit = {};
  if (!in_place) {
    return &limit;
  }
  if (!key.open) {
    return nullptr;
  }
  // What is left is at most the window, which a long holds: divided as a
  // 64-bit count, it would take the compiler's run-time library on 32-bit
  // targets.
  const long left = static_cast<long>(
      std::clamp(key.closes_at - milliseconds_now(), std::int64_t{0}, KEY_WINDOW_MILLISECONDS));
  limit.tv_sec = left / MILLISECONDS_PER_SECOND;
  limit.tv_nsec = left % MILLISECONDS_PER_SECOND * NANOSECONDS_PER_MILLISECOND;
  return &limit;
}

// Reads what the terminal holds, never more, and tells whether anything
// came: a read that waited would keep the blocked signals waiting too.
// key_input is a description of the terminal of the wait's own, which
// never waits, unless the terminal could not be opened again. Bytes that
// another reader of the terminal took first are no key; a hangup the next
// sleep tells.
bool read_what_came(int key_input) {
  int available = 0;
  unsigned char bytes[KEY_BUFFER_SIZE];
  static_cast<void>(ioctl(key_input, FIONREAD, &available));
  return read(key_input, bytes, std::min(available, KEY_BUFFER_SIZE)) > 0;
}

// Why the wait is left: for good, or for a stop.
enum class way_out { ending_signal, stop, background, no_wait, key_pressed };

// Leaves the wait, the user's settings put back first; returns whether it
// goes on, as after a stop it does once continued.
bool leave_the_wait(const terminal_hold &hold, way_out out, int stop_signal) {
  // Flushing drops any byte of the key that came too late to be read.
  put_user_settings_back(hold, out == way_out::key_pressed ? TCSAFLUSH : TCSANOW);
  switch (out) {
    case way_out::stop:
      stop_by(stop_signal);
      return true;
    case way_out::background:
      return stop_in_the_background();
    default:
      return false;
  }
}

// Waits for the key on key_input and swallows the rest of it. Returns
// NO_ENDING_SIGNAL once the wait is over, or the signal that is to end the
// program; either way, the user's settings are put back first.
int wait_for_key_press(int key_input, const sigset_t &sleep_mask) {
  terminal_hold hold = {};
  bool in_place = false;
  key_window key = {};
  pollfd input = {};
  input.fd = key_input;
  input.events = POLLIN;
  for (;;) {
    timespec limit = {};
    // A sleep can be cut short by a signal that nothing noted: an emulator
    // (qemu-user) passes on those that the program ignores.
    const int ready = ppoll(&input, 1, sleep_limit(in_place, key, limit), &sleep_mask);
    const bool interrupted = ready < 0 && errno == EINTR;
    const int stop_signal = noted_stop;
    noted_stop = 0;
    // Whoever has the terminal in the foreground has its settings; after a
    // continue, whoever had it meanwhile may have changed them.
    const bool background = in_the_background();
    if (background || noted_continue != 0) {
      in_place = false;
    }
    noted_continue = 0;
    way_out out = way_out::no_wait;
    if (noted_ending != NO_ENDING_SIGNAL) {
      out = way_out::ending_signal;
    } else if (stop_signal != 0) {
      out = way_out::stop;
    } else if (background) {
      out = way_out::background;
    } else if (!in_place) {
      // Just taken, the settings have not been slept on yet.
      in_place = take_the_terminal(hold);
      if (in_place) {
        continue;
      }
    } else if (interrupted) {
      continue;
    } else if (ready > 0 && (input.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
      if (read_what_came(key_input)) {
        key.open = true;
        key.closes_at = milliseconds_now() + KEY_WINDOW_MILLISECONDS;
      }
      continue;
    } else {
      // The key's window has closed, or the terminal hung up.
      out = way_out::key_pressed;
    }
    if (!leave_the_wait(hold, out, stop_signal)) {
      return out == way_out::ending_signal ? noted_ending : NO_ENDING_SIGNAL;
    }
    in_place = false;
  }
}

// Open only for writing (census 0>/dev/tty), a terminal gives no key.
bool can_read_keys() {
  const int status_flags = fcntl(STDIN_FILENO, F_GETFL);
  return status_flags != -1 && (status_flags & O_ACCMODE) != O_WRONLY;
}

// A description of the terminal of the wait's own, non-blocking: set on
// standard input's, that mode would reach every program that shares it,
// the shell included. -1 where the terminal cannot be opened again, as
// another user's under su.
int open_the_terminal_again() {
  const char *name = ttyname(STDIN_FILENO);
  return name == nullptr ? -1 : open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
  const int own_input = open_the_terminal_again();
  const sigset_t starting_mask = catch_signals();
  const int ending_signal =
      wait_for_key_press(own_input == -1 ? STDIN_FILENO : own_input, starting_mask);
  release_signals();
  if (own_input != -1) {
    close(own_input);
  }
  if (ending_signal != NO_ENDING_SIGNAL) {
    take_effect_by_default(ending_signal);
  }
  sigprocmask(SIG_SETMASK, &starting_mask, nullptr);
}
