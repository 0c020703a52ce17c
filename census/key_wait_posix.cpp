// The key wait on a POSIX terminal: no echo, one key at a time, and the
// user's settings put back on every way out, signals included.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "key_wait.h"

namespace {

// The bytes of one key (ESC [ A for an arrow) arrive together; whatever
// follows the byte before it this closely belongs to the same key. The build
// sets the window, so that its tests know it too.
constexpr int KEY_WINDOW_MILLISECONDS = CENSUS_KEY_WINDOW_MILLISECONDS;
constexpr int KEY_TAIL_BUFFER_SIZE = 32;

// ---- Terminal settings -------------------------------------------------

// Signal keys (Ctrl-C, Ctrl-\, Ctrl-Z) keep their meaning; every other key,
// Ctrl-S and Ctrl-V included, ends the wait.
constexpr tcflag_t WAIT_LOCAL_MODES_OFF = ICANON | ECHO | IEXTEN;
constexpr tcflag_t WAIT_INPUT_MODES_OFF = IXON;

termios user_settings;
termios waiting_settings;
// Set once the wait settings are in place; until then, and where they could
// not be put in place, the handlers leave the terminal alone.
volatile std::sig_atomic_t settings_known = 0;

// Only the terminal's foreground process group may change the settings of
// its controlling terminal; any other process that tries is stopped
// (SIGTTOU). From a signal handler that would keep a job that was sent to
// the background, then killed, from ever ending, so the handlers leave the
// terminal to whoever has it. A terminal that is not the controlling one
// (tcgetpgrp fails with ENOTTY) stops nobody, and gets its settings back.
void apply_unless_in_background(const termios &settings) {
  if (settings_known == 0) {
    return;
  }
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground == getpgrp() || (foreground == -1 && errno == ENOTTY)) {
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  }
}

bool has_wait_modes(const termios &settings) {
  return (settings.c_lflag & WAIT_LOCAL_MODES_OFF) == 0 &&
         (settings.c_iflag & WAIT_INPUT_MODES_OFF) == 0 && settings.c_cc[VMIN] == 1 &&
         settings.c_cc[VTIME] == 0;
}

// Keys typed before the wait are dropped. A change reported as failed may
// have been made all the same, interrupted once made or made in part: the
// settings read back decide, and any other change is undone.
bool put_wait_settings_in_place() {
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &waiting_settings) == 0) {
    return true;
  }
  termios now = {};
  if (tcgetattr(STDIN_FILENO, &now) == 0 && has_wait_modes(now)) {
    return true;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &user_settings);
  return false;
}

// Takes the user's settings and puts the wait's in place; returns whether
// the wait can go on. Runs with the handled signals blocked, so that no
// handler sees the settings half decided.
bool enter_wait_mode() {
  if (tcgetattr(STDIN_FILENO, &user_settings) != 0) {
    return false;
  }
  waiting_settings = user_settings;
  waiting_settings.c_lflag &= ~WAIT_LOCAL_MODES_OFF;
  waiting_settings.c_iflag &= ~WAIT_INPUT_MODES_OFF;
  waiting_settings.c_cc[VMIN] = 1;
  waiting_settings.c_cc[VTIME] = 0;
  if (!put_wait_settings_in_place()) {
    return false;
  }
  settings_known = 1;
  return true;
}

// ---- Signals -------------------------------------------------------------

extern "C" {
void end_on_signal(int signal_number);
void stop_on_signal(int signal_number);
void continue_on_signal(int signal_number);
}

using signal_handler = void (*)(int);

// Every signal that can be caught and whose default action ends the
// process puts the settings back first; the stop and continue signals have
// handlers of their own. A signal number that cannot be caught (those the C
// library keeps for itself) is left alone.
struct signal_catch {
  bool caught;
  struct sigaction previous;
};

signal_catch signal_catches[NSIG];

// Each handler runs with all of these blocked: none runs inside another,
// where it could undo the settings that the other has just put in place.
sigset_t handled_signals;

// Set while an ending or a stop handler has given the user's settings back.
// Should another handler run inside one even so (qemu-user for riscv64 lets
// it), it leaves the settings alone.
volatile std::sig_atomic_t ending = 0;
volatile std::sig_atomic_t stopping = 0;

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
// SIGTSTP in a script) stay ignored: they get no handler.
signal_handler handler_for(int signal_number) {
  if (is_ignored(signal_number)) {
    return nullptr;
  }
  if (signal_number == SIGTSTP) {
    return stop_on_signal;
  }
  if (signal_number == SIGCONT) {
    return continue_on_signal;
  }
  return ends_by_default(signal_number) ? end_on_signal : nullptr;
}

// An ending handler runs once: the default action, put back by
// SA_RESETHAND, then ends the process. The calls that the other handlers
// interrupt go on.
bool catch_signal(int signal_number, signal_handler handler, struct sigaction *previous) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = handler == end_on_signal ? SA_RESETHAND : SA_RESTART;
  action.sa_mask = handled_signals;
  return sigaction(signal_number, &action, previous) == 0;
}

void take_default_action(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

sigset_t only(int signal_number) {
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  return just_this;
}

extern "C" {

// Raised while blocked, then let through alone, the signal at its default
// action ends the process before any other handled signal can run.
void end_on_signal(int signal_number) {
  ending = 1;
  apply_unless_in_background(user_settings);
  static_cast<void>(raise(signal_number));
  const sigset_t ending_signal = only(signal_number);
  sigprocmask(SIG_UNBLOCK, &ending_signal, nullptr);
}

// Ctrl-Z: the terminal handed back as the user had it while the process is
// stopped, and the wait settings put back once it runs on. SIGTSTP has its
// default action only while the user's settings are in place; raised while
// blocked, it makes one stop with a Ctrl-Z already pending.
void stop_on_signal(int signal_number) {
  if (ending != 0) {
    return;
  }
  const int saved_errno = errno;
  stopping = 1;
  apply_unless_in_background(user_settings);
  take_default_action(signal_number);
  static_cast<void>(raise(signal_number));
  const sigset_t stop_signal = only(signal_number);
  sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
  // The process was stopped here, until continued.
  sigprocmask(SIG_BLOCK, &stop_signal, nullptr);
  catch_signal(signal_number, stop_on_signal, nullptr);
  stopping = 0;
  apply_unless_in_background(waiting_settings);
  errno = saved_errno;
}

// Continued after any stop: a shell may have put other settings in place
// meanwhile. Nothing is flushed: a key that has arrived still counts.
void continue_on_signal(int /*signal_number*/) {
  const int saved_errno = errno;
  if (ending == 0 && stopping == 0) {
    apply_unless_in_background(waiting_settings);
  }
  errno = saved_errno;
}

}  // extern "C"

void catch_signals() {
  sigemptyset(&handled_signals);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (handler_for(signal_number) != nullptr) {
      sigaddset(&handled_signals, signal_number);
    }
  }
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    signal_catch &entry = signal_catches[signal_number];
    const signal_handler handler = handler_for(signal_number);
    entry.caught = handler != nullptr && catch_signal(signal_number, handler, &entry.previous);
  }
}

// While the settings change hands, the handled signals wait.
sigset_t hold_handled_signals() {
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &handled_signals, &previous_mask);
  return previous_mask;
}

void let_signals_through(const sigset_t &previous_mask) {
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void release_signals() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_catches[signal_number].caught) {
      sigaction(signal_number, &signal_catches[signal_number].previous, nullptr);
    }
  }
}

// ---- Reading one key -----------------------------------------------------

// Blocks until the first byte of a key, even when the terminal's open file
// is non-blocking: another program may have left it so, and the flag belongs
// to every process that shares the file, so it is not changed here. Returns
// whether a byte came: after a hangup the terminal gives no more input.
bool read_first_byte() {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  unsigned char first_byte = 0;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &first_byte, 1);
    if (got >= 0) {
      return got == 1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (poll(&input, 1, -1) < 0 && errno != EINTR) {
        return false;
      }
    } else if (errno != EINTR) {
      return false;
    }
  }
}

long milliseconds_now() {
  constexpr long MILLISECONDS_PER_SECOND = 1000;
  constexpr long NANOSECONDS_PER_MILLISECOND = 1000000;
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * MILLISECONDS_PER_SECOND + now.tv_nsec / NANOSECONDS_PER_MILLISECOND;
}

// Swallows the rest of the key: every byte that follows the one before it
// within the key window. A signal neither cuts the window short nor, however
// many arrive, makes it last longer.
void drain_key_tail() {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  unsigned char rest[KEY_TAIL_BUFFER_SIZE];
  long window_end = milliseconds_now() + KEY_WINDOW_MILLISECONDS;
  for (;;) {
    const long left = window_end - milliseconds_now();
    if (left <= 0) {
      return;
    }
    const int ready = poll(&input, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0 || read(STDIN_FILENO, rest, sizeof rest) <= 0) {
      return;
    }
    window_end = milliseconds_now() + KEY_WINDOW_MILLISECONDS;
  }
}

// Returns once the report is out on the terminal. A job in the background
// stops here, as job control has it, until it is brought to the foreground,
// where the shell has given the terminal the user's settings again: only
// then are they taken. A job that can never have its terminal (an orphaned
// process group) is told so, and does not wait. Draining changes nothing,
// where a flush would drop the shell's input before stopping the job.
bool wait_for_the_foreground() {
  while (tcdrain(STDIN_FILENO) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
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
  // Caught before the job can stop below: a stopped job that a signal ends
  // outright can be left listed as stopped by its shell (bash), never
  // reaped; caught, it ends once it is continued, as after Ctrl-Z.
  catch_signals();
  bool waiting = false;
  if (wait_for_the_foreground()) {
    const sigset_t previous_mask = hold_handled_signals();
    waiting = enter_wait_mode();
    let_signals_through(previous_mask);
  }
  if (waiting && read_first_byte()) {
    drain_key_tail();
  }
  const sigset_t previous_mask = hold_handled_signals();
  if (waiting) {
    // Flushing drops any byte of the key that came too late to be read.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &user_settings);
  }
  release_signals();
  let_signals_through(previous_mask);
}
