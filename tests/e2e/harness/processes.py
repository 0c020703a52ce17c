"""What the tests start, ended however a test ends: each thing that starts
processes ends its whole tree when it closes, and a guard ends whatever a
run started once the run has ended, even when it was killed."""

import ctypes
import itertools
import os
import signal
import time

# Every process that a run starts, and everything they start, holds this
# variable in its environment, whatever session or group it moves to (tmux
# and Wine start servers that leave the tree of the test, and Wine starts
# a program with a console of its own in a session of its own): its value
# is the run's mark, then the mark of each start that marked it too.
MARK_VARIABLE = "CENSUS_TEST_RUN"

# How long processes that were sent SIGKILL may take to be gone.
KILL_TIMEOUT = 30.0
# How long after its first look the guard looks again.
GUARD_LOOKS_AGAIN_AFTER = 1.0

# Wine's own programs serve every program of a prefix, whichever test
# started them: in the prefix that the tests share, they end by themselves
# once no program of the prefix is left, and killing them would break
# another test's program. A prefix of a test's own is ended whole.
WINE_SERVICES = (b"wineserver", b"C:\\windows\\")
SHARED_WINE_PREFIX = f"WINEPREFIX={os.environ.get('WINEPREFIX', '')}".encode()


def run_mark(pid):
    """The mark of the run whose runner is pid: its pid and start time, which
    no other process has had, even once the pid is given again."""
    with open(f"/proc/{pid}/stat") as stat:
        return f"{pid}.{stat.read().rsplit(')', 1)[1].split()[19]}"


def processes():
    """The pids in /proc, with the fields of their stat after the command."""
    for pid in pids():
        fields = stat_fields(pid)
        if fields is not None:
            yield pid, fields


def pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def stat_fields(pid):
    """The fields of the stat of pid after the command; None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def alive(pid, fields):
    """Whether pid, whose stat has fields, still runs: a process whose first
    thread has ended runs on in its others, and can still start more."""
    if fields[0] not in ("Z", "X"):
        return True
    try:
        return len(os.listdir(f"/proc/{pid}/task")) > 1
    except OSError:
        return False


def marks(pid):
    """The marks in the environment of pid, but for Wine's own programs in
    the prefix that the tests share."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as environ:
            environment = environ.read().split(b"\0")
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            command = cmdline.read()
    except OSError:
        return []
    if SHARED_WINE_PREFIX in environment and any(service in command for service in WINE_SERVICES):
        return []
    prefix = f"{MARK_VARIABLE}=".encode()
    return [word.decode() for entry in environment if entry.startswith(prefix)
            for word in entry[len(prefix):].split()]


def marked(mark):
    """The live processes that hold mark in their environment."""
    return [pid for pid, fields in processes() if alive(pid, fields) and mark in marks(pid)]


# The mark of this run, once guard_run has set it, and a count of the
# starts that it marked.
this_run = None
starts = itertools.count()


def marked_environment(env=None):
    """The environment env (this process's by default) with the run's marks
    and a mark of its own, for a start whose every process is to be found
    again, and that mark."""
    env = dict(os.environ if env is None else env)
    mark = f"{this_run}-{next(starts)}"
    words = env.get(MARK_VARIABLE, "").split()
    words += [word for word in os.environ.get(MARK_VARIABLE, "").split() if word not in words]
    env[MARK_VARIABLE] = " ".join([*words, mark])
    return env, mark


def end_marked(mark):
    kill_until_gone(lambda: marked(mark))


def left_running():
    """What this run has started that is still running."""
    return marked(this_run)


def children(pid):
    return [child for child, fields in processes() if int(fields[1]) == pid]


def kill_tree(pid):
    """Kills pid and every process below it, as CTest ends a test past its
    time: each is stopped, so that it starts no more, then its children
    are killed, then it."""
    try:
        os.kill(pid, signal.SIGSTOP)
    except OSError:
        return
    for child in children(pid):
        kill_tree(child)
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass


def session_members(session):
    """The live processes of the session. Each is asked its session first:
    the system call costs a small part of reading its stat, and a test
    closes hundreds of sessions while others run."""
    members = []
    for pid in pids():
        try:
            if os.getsid(pid) != session:
                continue
        except OSError:
            continue
        fields = stat_fields(pid)
        if fields is not None and alive(pid, fields):
            members.append(pid)
    return members


def kill_until_gone(find):
    """Sends SIGKILL to every process that find() returns until it returns
    none, which a process forking as it is killed delays; returns whether
    none is left."""
    deadline = time.monotonic() + KILL_TIMEOUT
    while time.monotonic() < deadline:
        pids = find()
        if not pids:
            return True
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.01)
    return not find()


def end_session(session):
    """Ends every process of the session, wherever its process group."""
    kill_until_gone(lambda: session_members(session))


# prctl's option that makes a process the parent of every orphan below it.
PR_SET_CHILD_SUBREAPER = 36


def guard_run():
    """Marks what this run starts, starts the guard that ends it, and makes
    the run the parent of every orphan of what it starts.

    The guard waits for the run to end however it ends (its end closes the
    guard's pipe) and then kills every marked process. CTest ends a test
    past its time by killing the runner and every process below it: the
    guard is started through a child that ends at once, before the run
    adopts orphans, so that it is no longer below the runner. It leads a
    session of its own, off the run's output. A run that another run
    started keeps that run's mark too. Without /proc, where marks cannot be
    read, there is no guard.

    tmux's server and Wine's leave the process that starts them: adopted,
    they and the programs of their panes stay below the runner, where a
    user's process may read what the kernel shows of them (kernel.py)."""
    global this_run
    if not os.path.isdir("/proc/self"):
        return
    mark = this_run = run_mark(os.getpid())
    os.environ[MARK_VARIABLE] = f"{os.environ.get(MARK_VARIABLE, '')} {mark}".strip()
    read_end, write_end = os.pipe()
    starter = os.fork()
    if starter == 0:
        if os.fork() != 0:
            os._exit(0)
        os.setsid()
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        os.closerange(3, read_end)
        os.closerange(read_end + 1, os.sysconf("SC_OPEN_MAX"))
        os.read(read_end, 1)
        # Once more a moment later: a Wine program killed as it started
        # another (a prefix's update starts its menu builder) leaves that
        # one to start after the first look.
        end_marked(mark)
        time.sleep(GUARD_LOOKS_AGAIN_AFTER)
        end_marked(mark)
        os._exit(0)
    os.waitpid(starter, 0)
    os.close(read_end)
    # Kept open for the life of the run, and closed on exec: no program the
    # run starts holds it.
    guard_run.pipe = write_end
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "the run cannot adopt the orphans of what it starts")
