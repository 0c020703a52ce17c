"""Builds census with a key wait that never returns, runs its tests, and
checks that once CTest has ended them past their time, nothing that they
started is left running.

Usage: python3 .ci/tools/hung_tests_leave_nothing.py CHECKOUT BUILD_DIR [CMAKE_OPTION...]

CHECKOUT is a clone of its own: the hang is planted there, and taken out
again once the build is done. Each test is given TIMEOUT seconds. ctest
runs with this process as the child subreaper of all it starts, so that
every process of the run stays below this one whatever it leaves, and with
a mark in its environment, which the tests pass on to all they start.
The hung tests use no processor while they wait for their end, so ctest
runs several for each core. Once ctest has ended, the check waits until
nothing below this one or holding the mark is seen running, twice in a row;
what is still running LEFT_AFTER seconds after ctest ended is reported and
killed, and the status is 1; so it is when no test was ended past its time.
ctest's output is kept in BUILD_DIR/ctest.log."""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 10
TESTS_FOR_EACH_CORE = 4
LEFT_AFTER = 15.0
# Two looks, this far apart, that find nothing: a process that the first
# missed as it was being forked is seen by the second.
LOOK_AGAIN_AFTER = 0.2
# The key wait of each platform, which the build chooses, and the hang
# planted at its start.
KEY_WAITS = {"census/key_wait_posix.cpp": "for (;;) {\n    pause();\n  }",
             "census/key_wait_windows.cpp": "for (;;) {\n    Sleep(INFINITE);\n  }"}
START = "void wait_for_key() {\n"
PR_SET_CHILD_SUBREAPER = 36
MARK_VARIABLE = "CENSUS_TEST_RUN"


def build_with_the_hang(checkout, build_dir, options):
    originals = {}
    for name, hang in KEY_WAITS.items():
        path = os.path.join(checkout, name)
        with open(path, encoding="utf-8") as file:
            originals[path] = file.read()
        if originals[path].count(START) != 1:
            sys.exit(f"{path} does not start wait_for_key as expected: no hang can be planted")
        with open(path, "w", encoding="utf-8") as file:
            file.write(originals[path].replace(START, f"{START}  {hang}\n"))
    try:
        for command in (["cmake", "-S", checkout, "-B", build_dir, *options, f"-DCENSUS_TEST_TIMEOUT={TIMEOUT}"],
                        ["cmake", "--build", build_dir, "-j", str(len(os.sched_getaffinity(0)))]):
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    finally:
        for path, text in originals.items():
            with open(path, "w", encoding="utf-8") as file:
                file.write(text)


def processes():
    """Each live process: its pid, its parent and its environment."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{name}/environ", "rb") as environ:
                environment = environ.read().split(b"\0")
        except OSError:
            continue
        if fields[0] not in ("Z", "X"):
            yield int(name), int(fields[1]), environment


def left_running(mark):
    """The live processes below this one, or that hold mark."""
    table = list(processes())
    parents = {pid: parent for pid, parent, _ in table}

    def below_this_one(pid):
        while pid in parents:
            pid = parents[pid]
            if pid == os.getpid():
                return True
        return False

    marked = f"{MARK_VARIABLE}={mark}".encode()
    return [pid for pid, _, environment in table
            if below_this_one(pid) or any(entry.startswith(marked) for entry in environment)]


def reap_adopted():
    """Reaps the ended processes that this one has adopted."""
    try:
        while os.waitpid(-1, os.WNOHANG)[0] != 0:
            pass
    except ChildProcessError:
        pass


def left_after_ctest(mark):
    """What is still running once nothing has been seen running twice in a
    row, or LEFT_AFTER seconds from now."""
    deadline = time.monotonic() + LEFT_AFTER
    seen_nothing = 0
    while seen_nothing < 2 and time.monotonic() < deadline:
        reap_adopted()
        seen_nothing = seen_nothing + 1 if not left_running(mark) else 0
        time.sleep(LOOK_AGAIN_AFTER)
    return left_running(mark)


def describe(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            command = cmdline.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return f"{pid} (gone)"
    return f"{pid} {command}"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    checkout, build_dir, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    build_with_the_hang(checkout, build_dir, options)
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit(f"cannot adopt the orphans of the run: {os.strerror(ctypes.get_errno())}")
    mark = f"hung-tests-{os.getpid()}"
    # The temporary files that the hung tests leave (a display's copy of a
    # Wine prefix is large) are removed with the run.
    temporary = tempfile.mkdtemp()
    with open(os.path.join(build_dir, "ctest.log"), "w+") as log:
        parallel = TESTS_FOR_EACH_CORE * len(os.sched_getaffinity(0))
        subprocess.run(["ctest", "--test-dir", build_dir, "-j", str(parallel)],
                       env={**os.environ, MARK_VARIABLE: mark, "TMPDIR": temporary}, stdout=log,
                       stderr=subprocess.STDOUT)
        log.seek(0)
        results = re.findall(r"Test +#\d+: (\S+) \.+\**(\w+)", log.read())
    ended = time.monotonic()
    left = left_after_ctest(mark)
    waited = time.monotonic() - ended
    for pid in left:
        print(f"left running {LEFT_AFTER:g} s after ctest ended: {describe(pid)}", file=sys.stderr)
        os.kill(pid, signal.SIGKILL)
    shutil.rmtree(temporary, ignore_errors=True)
    timed_out = [name for name, result in results if result == "Timeout"]
    if not timed_out:
        print("no test was ended past its time", file=sys.stderr)
    print(f"-- ended past their time: {' '.join(timed_out)}; {len(left)} processes left running "
          f"{waited:.1f} s later")
    sys.exit(1 if left or not timed_out else 0)

if __name__ == "__main__":
    main()
