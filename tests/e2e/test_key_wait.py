"""The key wait on a real pseudo-terminal: the keys that end it, the signals
that stop, continue or end it, and the terminal's settings on every way
out."""

import os
import shutil
import signal
import stat
import tempfile
import termios
import threading
import time

from harness import kernel, runner
from harness.config import config
from harness.program import wait_until
from harness.terminal import PseudoTerminalCase, Session


class TerminalTests(PseudoTerminalCase):
    # How long a signal that should change nothing is given to change
    # something: it is the absence of an effect that is looked for.
    SIGNAL_GRACE = 0.2

    # Runs of the test of signals racing the key: each fault it looks for
    # showed in about one run in eight.
    RACE_RUNS = 40

    # In a build with AddressSanitizer, the leak check at exit stops the
    # process's threads with ptrace, which a storm of SIGCONT keeps from
    # ever finishing; the program itself has ended its wait by then.
    NO_LEAK_CHECK_AT_EXIT = {"ASAN_OPTIONS": ":".join(
        option for option in (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0") if option)}

    def assert_stopped_with_the_user_settings(self, session):
        self.assertTrue(session.stopped(), kernel.process_state(session.pid))
        self.assertEqual(session.settings(), session.user_settings, "stopped with the wait's settings")

    def test_report_is_shown_then_one_key_ends_it_unechoed(self):
        session = self.start()
        self.assertTrue(session.read_until(self.screen_report), session.screen)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"x")

    def test_any_key_ends_the_wait_whole(self):
        keys = [
            ("letter", [b"q"]),
            ("enter", [b"\r"]),
            ("up arrow", [b"\x1b[A"]),
            ("F1", [b"\x1bOP"]),
            ("F5", [b"\x1b[15~"]),
            ("two-byte character", ["é".encode()]),
            ("Ctrl-D", [b"\x04"]),
            ("Ctrl-S", [b"\x13"]),
            ("Ctrl-V", [b"\x16"]),
        ]
        for name, pieces in keys:
            with self.subTest(key=name):
                session = self.start()
                self.assert_waiting(session)
                self.assert_key_ends_it_cleanly(session, *pieces)

    def test_a_key_split_within_the_key_window_is_one_press(self):
        # Each gap starts the window anew: three pieces a little more than
        # half a window apart take longer than one window in all.
        for share in (0.2, 0.6):
            with self.subTest(gap=f"{share} of the key window"):
                session = self.start()
                self.assert_waiting(session)
                self.assert_key_ends_it_cleanly(session, b"\x1b", b"[", b"B", gap=share * config.key_window)

    def test_a_signal_within_the_key_window_does_not_cut_it_short(self):
        session = self.start()
        self.assert_waiting(session)
        session.type(b"\x1b")
        self.assertTrue(wait_until(lambda: kernel.polling_with_a_deadline(session.pid)),
                        "the key's first byte was not read")
        # Handled, and changing nothing here, it interrupts the wait for the
        # rest of the key.
        session.process.send_signal(signal.SIGCONT)
        time.sleep(config.key_window / 5)
        self.assert_key_ends_it_cleanly(session, b"[B")

    def test_ending_signals_restore_the_terminal(self):
        endings = [
            ("SIGTERM", lambda s: s.process.send_signal(signal.SIGTERM), signal.SIGTERM),
            ("SIGHUP", lambda s: s.process.send_signal(signal.SIGHUP), signal.SIGHUP),
            ("Ctrl-C", lambda s: s.type(b"\x03"), signal.SIGINT),
            ("Ctrl-\\", lambda s: s.type(b"\x1c"), signal.SIGQUIT),
        ]
        for name, end, ending_signal in endings:
            with self.subTest(ending=name):
                session = self.start()
                self.assert_waiting(session)
                end(session)
                self.assertEqual(session.status(), -ending_signal)
                self.assertEqual(session.settings(), session.user_settings)

    def test_signals_ignored_at_start_stay_ignored(self):
        cases = [
            ("SIGHUP under nohup", signal.SIGHUP, lambda s: os.kill(s.pid, signal.SIGHUP), False),
            ("Ctrl-C in a background script", signal.SIGINT, lambda s: s.type(b"\x03"), False),
            ("SIGTERM", signal.SIGTERM, lambda s: os.kill(s.pid, signal.SIGTERM), False),
            ("SIGUSR1", signal.SIGUSR1, lambda s: os.kill(s.pid, signal.SIGUSR1), False),
            ("Ctrl-Z without job control", signal.SIGTSTP, lambda s: s.type(b"\x1a"), True),
        ]
        for name, ignored, send, job_control in cases:
            with self.subTest(name):
                session = self.start(ignored=(ignored,), job_control=job_control)
                self.assert_waiting(session)
                send(session)
                time.sleep(self.SIGNAL_GRACE)
                self.assertEqual(kernel.process_state(session.pid), "S", "the signal took effect")
                self.assert_waiting(session)
                self.assert_key_ends_it_cleanly(session, b"k")

    def test_waits_again_after_sigstop(self):
        # SIGSTOP cannot be caught: the program stops with the wait's
        # settings, and a shell puts its own back while the job is stopped.
        cases = [
            ("SIGSTOP", (), False),
            ("SIGSTOP, SIGCONT ignored at start", (signal.SIGCONT,), False),
            ("Ctrl-Z, continued, then SIGSTOP", (), True),
        ]
        for name, ignored, stopped_before in cases:
            with self.subTest(name):
                session = self.start(job_control=True, ignored=ignored)
                self.assert_waiting(session)
                if stopped_before:
                    session.type(b"\x1a")
                    self.assert_stopped_with_the_user_settings(session)
                    os.kill(session.pid, signal.SIGCONT)
                    self.assert_waiting(session)
                os.kill(session.pid, signal.SIGSTOP)
                self.assertTrue(session.stopped())
                termios.tcsetattr(session.slave, termios.TCSANOW, session.user_settings)
                os.kill(session.pid, signal.SIGCONT)
                self.assert_waiting(session)
                self.assert_key_ends_it_cleanly(session, b"k")

    def test_each_stop_hands_the_terminal_back_until_continued(self):
        stops = [
            ("Ctrl-Z", lambda s: s.type(b"\x1a")),
            ("SIGTSTP", lambda s: os.kill(s.pid, signal.SIGTSTP)),
            ("SIGTTIN", lambda s: os.kill(s.pid, signal.SIGTTIN)),
            ("SIGTTOU", lambda s: os.kill(s.pid, signal.SIGTTOU)),
            ("Ctrl-Z again", lambda s: s.type(b"\x1a")),
        ]
        session = self.start(job_control=True)
        self.assert_waiting(session)
        for name, stop in stops:
            with self.subTest(stop=name):
                stop(session)
                self.assert_stopped_with_the_user_settings(session)
                os.kill(session.pid, signal.SIGCONT)
                self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_a_stop_that_cannot_stop_it_leaves_it_waiting(self):
        # Without a job-control shell its process group is orphaned, and the
        # system discards the stop once the handler has noted it.
        session = self.start()
        self.assert_waiting(session)
        os.kill(session.pid, signal.SIGTSTP)
        time.sleep(self.SIGNAL_GRACE)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_settings_a_shell_gives_while_stopped_are_the_users_from_then_on(self):
        # Ignored at start, a continue still brings the wait back.
        for ignored in ((), (signal.SIGCONT,)):
            with self.subTest(ignored=[signal.Signals(number).name for number in ignored]):
                session = self.start(job_control=True, ignored=ignored)
                self.assert_waiting(session)
                session.type(b"\x1a")
                self.assert_stopped_with_the_user_settings(session)
                # As stty ixany would, while the job is stopped.
                changed = termios.tcgetattr(session.slave)
                changed[0] |= termios.IXANY
                termios.tcsetattr(session.slave, termios.TCSANOW, changed)
                session.user_settings = changed
                os.kill(session.pid, signal.SIGCONT)
                self.assert_waiting(session)
                self.assert_key_ends_it_cleanly(session, b"k")

    def test_signals_that_neither_end_nor_stop_it_change_nothing(self):
        session = self.start()
        self.assert_waiting(session)
        for number in (signal.SIGWINCH, signal.SIGCHLD, signal.SIGURG, signal.SIGCONT):
            with self.subTest(signal=signal_name(number)):
                os.kill(session.pid, number)
                time.sleep(self.SIGNAL_GRACE)
                self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_settings_another_program_put_in_place_meanwhile_stay(self):
        # As a pager that reads the same terminal (census | less) sets its
        # own while the program waits: here without signal keys.
        endings = [("a key", lambda s: s.type(b"k"), 0),
                   ("SIGTERM", lambda s: os.kill(s.pid, signal.SIGTERM), -signal.SIGTERM)]
        for name, end, status in endings:
            with self.subTest(ending=name):
                session = self.start()
                self.assert_waiting(session)
                pager_settings = session.settings()
                pager_settings[3] &= ~termios.ISIG
                termios.tcsetattr(session.slave, termios.TCSANOW, pager_settings)
                end(session)
                self.assertEqual(session.status(), status)
                self.assertEqual(session.settings(), pager_settings)

    def test_a_first_change_of_settings_interrupted_or_made_in_part(self):
        # Interrupted, made or not, the change is tried again; made in part
        # and reported made, it is undone and the program does not wait.
        for first_change, waits in (("made", True), ("not made", True), ("partly", True),
                                    ("partly, reported made", False)):
            with self.subTest(first_change=first_change):
                session = self.start(census=config.program_with_interrupted_settings_change,
                                     env={"CENSUS_TEST_FIRST_CHANGE": first_change})
                if waits:
                    self.assert_waiting(session)
                    self.assert_key_ends_it_cleanly(session, b"k")
                else:
                    self.assertEqual(session.status(), 0)
                    self.assertEqual(session.settings(), session.user_settings)

    def test_a_nonblocking_terminal_still_waits(self):
        session = self.start(nonblocking=True)
        flags = session.file_status_flags()
        self.assert_waiting(session)
        # A signal that changes nothing does not end the wait either.
        os.kill(session.pid, signal.SIGCONT)
        time.sleep(self.SIGNAL_GRACE)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")
        self.assertEqual(session.file_status_flags(), flags)

    def test_continue_signals_racing_the_key_change_nothing(self):
        for attempt in range(self.RACE_RUNS):
            with self.subTest(run=attempt):
                session = self.start(env=self.NO_LEAK_CHECK_AT_EXIT)
                self.assert_waiting(session)
                done = threading.Event()

                def send_continue_signals():
                    while not done.is_set():
                        try:
                            os.kill(session.pid, signal.SIGCONT)
                        except ProcessLookupError:
                            return

                storm = threading.Thread(target=send_continue_signals)
                storm.start()
                try:
                    session.type(b"k")
                    ended = wait_until(lambda: session.process.poll() is not None, timeout=5.0)
                finally:
                    done.set()
                    storm.join()
                self.assertTrue(ended, "the key was lost")
                self.assertEqual(session.process.returncode, 0)
                self.assertEqual(session.settings(), session.user_settings)
                self.assertEqual(session.left_in_input(), b"\n")

    def test_a_key_another_reader_took_first_leaves_the_wait_to_what_comes_next(self):
        # That reader takes the key once the program has counted its bytes,
        # or before, and shows what it took on standard error. The wait goes
        # on, and signals still act at once.
        endings = [
            ("read", "Ctrl-C", lambda s: s.type(b"\x03"), signal.SIGINT),
            ("read", "SIGTERM", lambda s: os.kill(s.pid, signal.SIGTERM), signal.SIGTERM),
            ("read", "Ctrl-Z, continued, a key", lambda s: s.type(b"\x1a"), None),
            ("count", "SIGTERM", lambda s: os.kill(s.pid, signal.SIGTERM), signal.SIGTERM),
        ]
        for taken_before, name, then, ending_signal in endings:
            with self.subTest(taken_before=taken_before, then=name):
                session = self.start(census=config.program_with_key_taken_by_another_reader, job_control=True,
                                     env={"CENSUS_TEST_TAKEN_BEFORE": taken_before})
                self.assert_waiting(session)
                session.type(b"k")
                self.assertTrue(session.read_until(self.screen_report + b"k"), session.screen)
                self.assert_waiting(session)
                then(session)
                if ending_signal is None:
                    self.assert_stopped_with_the_user_settings(session)
                    os.kill(session.pid, signal.SIGCONT)
                    self.assert_waiting(session)
                    self.assert_key_ends_it_cleanly(session, b"x", screen=self.screen_report + b"k")
                else:
                    self.assertEqual(session.status(), -ending_signal)
                    self.assertEqual(session.settings(), session.user_settings)

    def test_a_terminal_it_cannot_open_again_still_waits(self):
        # As another user's, after su: the program reads its standard input.
        if os.geteuid() != 0:
            self.skipTest("running the program as another user needs CAP_SETUID")
        nobody = 65534
        # A copy that the other user can reach, wherever the build is.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)
        census = shutil.copy(config.program, folder)
        os.chmod(census, 0o755)
        session = self.start(census=census, before_exec=lambda: os.setuid(nobody))
        terminal = os.stat(os.ttyname(session.slave))
        self.assertNotEqual(terminal.st_uid, nobody)
        self.assertEqual(terminal.st_mode & stat.S_IROTH, 0, "others may read the terminal")
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_a_key_split_24_8_days_after_boot_is_one_press(self):
        # Counted in milliseconds, the clock then passes 2^31.
        session = self.start(census=config.program_with_clock_past_24_days)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"\x1b", b"[", b"B", gap=0.6 * config.key_window)

    def test_after_the_wait_each_signal_acts_as_the_program_found_it(self):
        # The close of standard output fails with EIO, and its message goes
        # to a pipe whose reader is gone: SIGPIPE ends the program, as it
        # does one that did not wait.
        read_end, write_end = os.pipe()
        os.close(read_end)
        with tempfile.TemporaryFile() as out:
            try:
                session = self.start(stdout=out, stderr=write_end,
                                     before_exec=kernel.close_fails_with_eio_on_stdout())
            finally:
                os.close(write_end)
            self.assert_waiting(session)
            session.type(b"k")
            self.assertEqual(session.status(), -signal.SIGPIPE)
            self.assertEqual(session.settings(), session.user_settings)
            out.seek(0)
            self.assertEqual(out.read(), config.report)

    def test_output_to_a_file_still_waits_for_the_key(self):
        with tempfile.TemporaryFile() as out:
            session = self.start(stdout=out)
            self.assert_waiting(session)
            out.seek(0)
            self.assertEqual(out.read(), config.report)
            self.assert_key_ends_it_cleanly(session, b" ", screen=b"")


def signals_that_end_a_process():
    """The signals that a process can catch and whose default action ends
    it: all but SIGKILL and those that stop it, continue it or leave it
    running. Of the real-time signals, the first two and the last; under an
    emulator (qemu-user), which keeps the first two of this machine's for
    itself, the third, the fourth and the last."""
    not_ending = {signal.SIGKILL, signal.SIGSTOP, signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU,
                  signal.SIGCONT, signal.SIGCHLD, signal.SIGURG, signal.SIGWINCH}
    standard = sorted(number for number in signal.valid_signals()
                      if number < signal.SIGRTMIN and number not in not_ending)
    first_real_time = signal.SIGRTMIN + 2 if config.emulator else signal.SIGRTMIN
    return [*standard, first_real_time, first_real_time + 1, signal.SIGRTMAX]


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"


class EndingSignalTests(PseudoTerminalCase):
    """A signal that ends the program during the wait puts the terminal's
    settings back first, then ends it as that signal does."""

    def test_every_signal_that_ends_the_program_puts_the_settings_back(self):
        for number in signals_that_end_a_process():
            with self.subTest(signal=signal_name(number)):
                session = self.start()
                self.assert_waiting(session)
                os.kill(session.pid, number)
                self.assertEqual(session.status(), -number)
                self.assertEqual(session.settings(), session.user_settings)

    def test_a_terminal_that_is_not_the_controlling_one_gets_its_settings_back(self):
        kill = lambda number: lambda s: os.kill(s.pid, number)
        on_the_controlling_terminal = lambda key: lambda s: os.write(s.other_master, key)
        cases = [
            ("none", "SIGTERM", kill(signal.SIGTERM), signal.SIGTERM),
            ("none", "SIGINT", kill(signal.SIGINT), signal.SIGINT),
            ("none", "SIGHUP", kill(signal.SIGHUP), signal.SIGHUP),
            ("none", "SIGQUIT", kill(signal.SIGQUIT), signal.SIGQUIT),
            ("another", "SIGTERM", kill(signal.SIGTERM), signal.SIGTERM),
            ("another", "Ctrl-C", on_the_controlling_terminal(b"\x03"), signal.SIGINT),
            ("another", "Ctrl-\\", on_the_controlling_terminal(b"\x1c"), signal.SIGQUIT),
        ]
        for controlling_terminal, name, end, ending_signal in cases:
            with self.subTest(controlling_terminal=controlling_terminal, ending=name):
                session = self.start(controlling_terminal=controlling_terminal)
                self.assert_waiting(session)
                end(session)
                self.assertEqual(session.status(), -ending_signal)
                self.assertEqual(session.settings(), session.user_settings)


class KeyWaitEdgeTests(PseudoTerminalCase):
    """What the wait does with keys typed at the edges of its time, and on a
    terminal it cannot read."""

    def test_keys_typed_before_the_wait_are_dropped(self):
        session = self.start(typed_ahead=b"ls")
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k", screen=b"ls" + self.screen_report)

    def test_a_terminal_open_only_for_writing_is_left_untouched(self):
        session = self.start(typed_ahead=b"ls", stdin_write_only=True)
        self.assertEqual(session.status(), 0)
        expected = b"ls" + self.screen_report
        self.assertEqual(session.final_screen(expected), expected)
        self.assertEqual(session.settings(), session.user_settings)
        self.assertEqual(session.left_in_input(), b"ls\n")

    def test_a_byte_three_key_windows_after_the_key_is_left_for_the_shell(self):
        session = self.start()
        self.assert_waiting(session)
        session.type(b"k")
        self.assertTrue(wait_until(lambda: not kernel.waiting_for_input(session.pid)),
                        "the key was not read")
        # Measured from the moment the key was read, so that a slow start
        # of the program cannot stretch the gap.
        time.sleep(3 * config.key_window)
        session.type(b"z")
        self.assertEqual(session.status(), 0)
        self.assertEqual(session.settings(), session.user_settings)
        self.assertEqual(session.left_in_input(), b"z\n")

    def test_a_hangup_while_sighup_is_ignored_ends_the_wait(self):
        # Before the key, or within its window once its first byte has come;
        # on a terminal left non-blocking too.
        for how in ("window closed", "line dropped"):
            for nonblocking in (False, True):
                for when in ("before the key", "within the key window"):
                    with self.subTest(how, nonblocking=nonblocking, when=when):
                        session = self.start(ignored=(signal.SIGHUP,), nonblocking=nonblocking)
                        self.assert_waiting(session)
                        if when != "before the key":
                            session.type(b"\x1b")
                            self.assertTrue(wait_until(lambda: kernel.polling_with_a_deadline(session.pid)),
                                            "the key's first byte was not read")
                        if not session.hang_up(how):
                            self.skipTest("hanging up a terminal needs CAP_SYS_ADMIN")
                        ended = wait_until(lambda: session.process.poll() is not None)
                        self.assertTrue(ended, "the wait went on after the hangup")
                        self.assertEqual(session.process.returncode, 0)


class SignalPairTests(PseudoTerminalCase):
    """Two signals close together during the wait, the second 0 to 150 µs
    after the first: whenever the program is stopped, and once it has
    ended, the terminal has the user's settings. Each case stops at its
    first fault."""

    # A fault that shows once in fifty runs is caught in 230 runs 99 times
    # in a hundred.
    RUNS = 230
    LONGEST_GAP = 150e-6
    # The program's state is looked at this often: the runs are many.
    INTERVAL = 0.0005
    # Stops on the way from a pair of signals to a program that waits again.
    MOST_STOPS = 3

    ENDINGS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def setUp(self):
        # The test on one processor and the program on the others, where
        # there are two: on the same one, the busy wait between the signals
        # would keep the program from running until both had come.
        processors = sorted(os.sched_getaffinity(0))
        self.program_processors = set(processors[1:]) or set(processors)
        self.addCleanup(os.sched_setaffinity, 0, set(processors))
        os.sched_setaffinity(0, set(processors[:1]))

    def start_apart(self, **how):
        session = Session(**how)
        os.sched_setaffinity(session.pid, self.program_processors)
        return session

    def swept_gaps(self):
        return [self.LONGEST_GAP * run / (self.RUNS - 1) for run in range(self.RUNS)]

    @staticmethod
    def send_in_turn(pid, numbers, gap):
        """The signals one after the other, each gap seconds after the one
        before, timed by a busy wait: a sleep is far coarser."""
        for index, number in enumerate(numbers):
            due = time.perf_counter() + gap
            while index > 0 and time.perf_counter() < due:
                pass
            os.kill(pid, number)

    @classmethod
    def send_pair(cls, pid, first, second, gap):
        cls.send_in_turn(pid, (first, second), gap)

    def settled_state(self, session, what):
        """Waits until the program has ended, has stopped or waits for its
        key, and says which. A program that reads its terminal has set it
        for the wait: the modes are judged at once."""

        def state():
            if session.process.poll() is not None:
                return "ended"
            if kernel.process_state(session.pid) == "T":
                return "stopped"
            if kernel.waiting_for_input(session.pid):
                return "waiting"
            return None

        self.assertTrue(wait_until(lambda: state() is not None, interval=self.INTERVAL),
                        f"{what}: the program neither ended, stopped nor waits for its key")
        settled = state()
        if settled == "waiting":
            self.assertEqual(session.key_holding_modes(), [], f"{what}: modes left on for the wait")
        return settled

    def assert_stopped_with_the_user_settings(self, session, what):
        self.assertEqual(self.settled_state(session, what), "stopped", f"{what}: the program did not stop")
        self.assertEqual(session.settings(), session.user_settings, f"{what}: stopped with the wait's settings")

    def settle(self, session, what):
        """Waits until the program has ended or waits for its key again,
        and continues it each time it stops on the way, once its terminal
        has been seen to have the user's settings. Returns whether it
        ended, and how often it stopped."""
        for stops in range(self.MOST_STOPS + 1):
            state = self.settled_state(session, what)
            if state != "stopped":
                return state == "ended", stops
            self.assertEqual(session.settings(), session.user_settings,
                             f"{what}: stopped with the wait's settings")
            os.kill(session.pid, signal.SIGCONT)
        self.fail(f"{what}: stopped again after each of {self.MOST_STOPS} continue signals")

    def test_a_stop_or_continue_just_after_an_ending_signal(self):
        # Without a job-control shell, whose start costs more than the run:
        # the stop handler still runs, though it cannot stop a program whose
        # process group is orphaned. Each session is closed at once, where
        # hundreds would hold their terminals open until the end.
        for second in (signal.SIGTSTP, signal.SIGCONT):
            for run, gap in enumerate(self.swept_gaps()):
                ending = self.ENDINGS[run % len(self.ENDINGS)]
                what = f"{signal_name(ending)}, then {signal_name(second)} {gap * 1e6:.0f} µs later"
                session = self.start_apart()
                try:
                    self.assertEqual(self.settled_state(session, what), "waiting", what)
                    self.send_pair(session.pid, ending, second, gap)
                    ended, _ = self.settle(session, what)
                    self.assertTrue(ended, f"{what}: the program did not end")
                    self.assertEqual(session.status(), -ending, what)
                    self.assertEqual(session.settings(), session.user_settings,
                                     f"{what}: ended with the wait's settings")
                finally:
                    session.close()

    def test_the_same_ending_signal_twice(self):
        # As kill -TERM $pid $pid, or a supervisor that sends again.
        for run, gap in enumerate(self.swept_gaps()):
            ending = self.ENDINGS[run % len(self.ENDINGS)]
            what = f"{signal_name(ending)} twice, {gap * 1e6:.0f} µs apart"
            session = self.start_apart()
            try:
                self.assertEqual(self.settled_state(session, what), "waiting", what)
                self.send_pair(session.pid, ending, ending, gap)
                self.assertEqual(session.status(), -ending, what)
                self.assertEqual(session.settings(), session.user_settings, f"{what}: ended with the wait's settings")
            finally:
                session.close()

    def test_a_stop_a_continue_and_an_ending_signal(self):
        # The stop hands the terminal back and the program takes it again
        # (without a job-control shell the stop itself is discarded); the
        # ending signal that follows still finds the settings to put back.
        for run, gap in enumerate(self.swept_gaps()):
            ending = self.ENDINGS[run % len(self.ENDINGS)]
            what = f"SIGTSTP, SIGCONT, {signal_name(ending)}, {gap * 1e6:.0f} µs apart"
            session = self.start_apart()
            try:
                self.assertEqual(self.settled_state(session, what), "waiting", what)
                self.send_in_turn(session.pid, (signal.SIGTSTP, signal.SIGCONT, ending), gap)
                ended, _ = self.settle(session, what)
                self.assertTrue(ended, f"{what}: the program did not end")
                self.assertEqual(session.status(), -ending, what)
                self.assertEqual(session.settings(), session.user_settings, f"{what}: ended with the wait's settings")
            finally:
                session.close()

    def test_two_stops_close_together(self):
        session = self.start_apart(job_control=True)
        self.addCleanup(session.close)
        self.assert_waiting(session)
        for gap in self.swept_gaps():
            what = f"SIGTSTP twice, {gap * 1e6:.0f} µs apart"
            self.send_pair(session.pid, signal.SIGTSTP, signal.SIGTSTP, gap)
            self.assertEqual(self.settle(session, what), (False, 1), f"{what}: not one stop, then the wait")
        self.assert_key_ends_it_cleanly(session, b"k")

    def test_a_continue_then_a_stop_to_a_stopped_program(self):
        session = self.start_apart(job_control=True)
        self.addCleanup(session.close)
        self.assert_waiting(session)
        os.kill(session.pid, signal.SIGTSTP)
        self.assert_stopped_with_the_user_settings(session, "SIGTSTP")
        for gap in self.swept_gaps():
            what = f"SIGCONT, then SIGTSTP {gap * 1e6:.0f} µs later"
            self.send_pair(session.pid, signal.SIGCONT, signal.SIGTSTP, gap)
            self.assert_stopped_with_the_user_settings(session, what)
        os.kill(session.pid, signal.SIGCONT)
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")



class BackgroundJobTests(PseudoTerminalCase):
    """A job that does not have its terminal: it leaves the terminal as the
    shell has it, typed-ahead keys included, and waits only once brought to
    the foreground."""

    SIGNAL_GRACE = 0.2

    def assert_stopped_leaving_the_terminal(self, session, typed_ahead=b""):
        """Stopped, with the terminal's settings, and the keys typed ahead
        there for the shell to read, as it does at its prompt."""
        self.assertTrue(session.stopped(), kernel.process_state(session.pid))
        self.assertEqual(session.settings(), session.user_settings, "the terminal's settings changed")
        if typed_ahead:
            self.assertEqual(session.left_in_input(), typed_ahead + b"\n", "the keys typed ahead were dropped")

    def test_a_job_started_in_the_background_stops_until_brought_to_the_foreground(self):
        # Parents pass SIGTTOU ignored (trap '' TTOU) or blocked (dash, and
        # bash without line editing).
        cases = [
            ("as started", (), ()),
            ("SIGTTOU ignored", (signal.SIGTTOU,), ()),
            ("SIGTTOU blocked", (), (signal.SIGTTOU,)),
            ("SIGTTIN and SIGTTOU blocked", (), (signal.SIGTTIN, signal.SIGTTOU)),
        ]
        for name, ignored, blocked in cases:
            with self.subTest(name):
                session = self.start(job_control=True, background=True, ignored=ignored, blocked=blocked,
                                     typed_ahead=b"ls")
                self.assert_stopped_leaving_the_terminal(session, b"ls")
                session.bring_to_the_foreground()
                self.assert_waiting(session)
                self.assert_key_ends_it_cleanly(session, b"k", screen=b"ls" + self.screen_report + b"\r\n")

    def test_a_job_in_the_background_that_cannot_stop_does_not_wait(self):
        session = self.start(job_control=True, background=True, ignored=(signal.SIGTTIN, signal.SIGTTOU),
                             typed_ahead=b"ls")
        self.assertEqual(session.status(), 0)
        self.assertEqual(session.settings(), session.user_settings)
        self.assertEqual(session.left_in_input(), b"ls\n")

    def test_a_stopped_job_sent_an_ending_signal_ends_once_continued(self):
        for how in ("started in the background", "stopped with Ctrl-Z"):
            with self.subTest(how):
                session = self.start(job_control=True, background=how == "started in the background")
                if how == "stopped with Ctrl-Z":
                    self.assert_waiting(session)
                    session.type(b"\x1a")
                self.assert_stopped_leaving_the_terminal(session)
                os.kill(session.pid, signal.SIGTERM)
                time.sleep(self.SIGNAL_GRACE)
                self.assertEqual(kernel.process_state(session.pid), "T", "ended while stopped")
                os.kill(session.pid, signal.SIGCONT)
                self.assertEqual(session.status(), -signal.SIGTERM)
                self.assertEqual(session.settings(), session.user_settings)

    def test_continued_in_the_background_after_sigstop_it_stops_again(self):
        session = self.start(job_control=True)
        self.assert_waiting(session)
        os.kill(session.pid, signal.SIGSTOP)
        self.assertTrue(session.stopped())
        # The shell's prompt, then bg.
        session.take_back_the_terminal()
        termios.tcsetattr(session.slave, termios.TCSANOW, session.user_settings)
        os.kill(session.pid, signal.SIGCONT)
        time.sleep(self.SIGNAL_GRACE)
        self.assert_stopped_leaving_the_terminal(session)
        session.bring_to_the_foreground()
        self.assert_waiting(session)
        self.assert_key_ends_it_cleanly(session, b"k")


if __name__ == "__main__":
    runner.main()
