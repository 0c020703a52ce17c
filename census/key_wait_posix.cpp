// The key wait on a POSIX terminal: no echo, one byte at a time, and the
// user's settings put back on every way out, signals included.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "key_wait.h"

namespace {

// The bytes of one key (ESC [ A for an arrow) arrive together; whatever
// follows the first byte this closely belongs to the same key.
constexpr int KEY_TAIL_MILLISECONDS = 50;
constexpr int KEY_TAIL_BUFFER_SIZE = 32;

// Signals that end the process: the terminal is restored before they do.
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];

termios user_settings;
termios waiting_settings;
struct sigaction previous_actions[ENDING_SIGNAL_COUNT];
struct sigaction previous_stop_action;
struct sigaction previous_continue_action;

void apply_settings(const termios &settings) {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings);
}

void catch_signal(int signal_number, void (*handler)(int), int flags, struct sigaction &previous) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, &previous);
}

extern "C" {

// SA_RESETHAND has put the default action back: the signal, raised again,
// ends the process once the handler returns.
void end_on_signal(int signal_number) {
  apply_settings(user_settings);
  static_cast<void>(raise(signal_number));
}

// Ctrl-Z: hand the terminal back as the user had it while the process is
// stopped, and wait again once it runs on.
void stop_on_signal(int signal_number) {
  const int saved_errno = errno;
  apply_settings(user_settings);
  static_cast<void>(raise(signal_number));
  // raise returns here once the process is continued.
  // cppcheck-suppress unreachableCode
  struct sigaction ignored = {};
  catch_signal(SIGTSTP, stop_on_signal, SA_RESETHAND | SA_NODEFER, ignored);
  apply_settings(waiting_settings);
  errno = saved_errno;
}

// Continued after any stop: a shell may have changed the settings meanwhile.
void continue_on_signal(int /*signal_number*/) {
  const int saved_errno = errno;
  apply_settings(waiting_settings);
  errno = saved_errno;
}

}  // extern "C"

bool is_ignored(int signal_number) {
  struct sigaction current = {};
  sigaction(signal_number, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void catch_signals() {
  for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
    previous_actions[i] = {};
    if (!is_ignored(ENDING_SIGNALS[i])) {
      catch_signal(ENDING_SIGNALS[i], end_on_signal, SA_RESETHAND, previous_actions[i]);
    }
  }
  catch_signal(SIGTSTP, stop_on_signal, SA_RESETHAND | SA_NODEFER, previous_stop_action);
  catch_signal(SIGCONT, continue_on_signal, SA_RESTART, previous_continue_action);
}

void release_signals() {
  for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
    if (!is_ignored(ENDING_SIGNALS[i])) {
      sigaction(ENDING_SIGNALS[i], &previous_actions[i], nullptr);
    }
  }
  sigaction(SIGTSTP, &previous_stop_action, nullptr);
  sigaction(SIGCONT, &previous_continue_action, nullptr);
}

void read_one_key() {
  unsigned char first_byte = 0;
  while (read(STDIN_FILENO, &first_byte, 1) < 0 && errno == EINTR) {
  }
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  unsigned char rest[KEY_TAIL_BUFFER_SIZE];
  while (poll(&input, 1, KEY_TAIL_MILLISECONDS) > 0 && read(STDIN_FILENO, rest, sizeof rest) > 0) {
  }
}

}  // namespace

void wait_for_key() {
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &user_settings) != 0) {
    return;
  }
  waiting_settings = user_settings;
  // Signal keys (Ctrl-C, Ctrl-\, Ctrl-Z) keep their meaning; every other key,
  // Ctrl-S and Ctrl-V included, ends the wait.
  waiting_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  waiting_settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
  waiting_settings.c_cc[VMIN] = 1;
  waiting_settings.c_cc[VTIME] = 0;
  catch_signals();
  apply_settings(waiting_settings);
  read_one_key();
  // Flushing drops any byte of the key that came too late to be read.
  apply_settings(user_settings);
  release_signals();
}
