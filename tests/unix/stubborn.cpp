// stubborn: a program that hangs, as a faulty build of census could, and
// that only SIGKILL ends: it ignores every signal that asks a program to
// end or to stop, so that the tests can show that their cleanup ends it.

#include <signal.h>
#include <unistd.h>

int main() {
  const int ignored_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,
                                 SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE};
  for (const int ignored : ignored_signals) {
    signal(ignored, SIG_IGN);
  }
  for (;;) {
    pause();
  }
}
