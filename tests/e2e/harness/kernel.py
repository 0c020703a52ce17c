"""What the kernel shows of a program that a test started: the system calls
it makes, as /proc and seccomp number them, and its state in /proc."""

import collections
import ctypes
import errno
import functools
import os
import shutil
import struct
import types
import unittest

from harness.config import config

ELF_WORD_SIZES = {1: 32, 2: 64}
ELF_BYTE_ORDERS = {1: "little", 2: "big"}


def elf_architecture(path):
    """The machine (e_machine), word size in bits and byte order that an ELF
    file's header states, or None for a file that is not ELF."""
    with open(path, "rb") as file:
        header = file.read(20)
    if len(header) < 20 or header[:4] != b"\x7fELF" or header[4] not in ELF_WORD_SIZES or \
            header[5] not in ELF_BYTE_ORDERS:
        return None
    byte_order = ELF_BYTE_ORDERS[header[5]]
    return types.SimpleNamespace(machine=int.from_bytes(header[18:20], byte_order),
                                 word_size=ELF_WORD_SIZES[header[4]], byte_order=byte_order)


# System-call numbers by ELF machine and word size, as the kernel shows them
# in /proc/PID/syscall and hands them to seccomp: a 32-bit x86 program makes
# the calls of i386 on an x86-64 kernel too. ppoll lists every number under
# which a C library may poll. Each row as its machine's asm/unistd.h numbers
# the calls: aarch64 and riscv64 share the generic table, which has no poll.
SystemCalls = collections.namedtuple("SystemCalls", "read close poll ppoll")
SYSTEM_CALLS = {
    (62, 64): SystemCalls(read=0, close=3, poll=7, ppoll=(271,)),  # x86-64
    (3, 32): SystemCalls(read=3, close=6, poll=168, ppoll=(309, 414)),  # i386
    (183, 64): SystemCalls(read=63, close=57, poll=None, ppoll=(73,)),  # aarch64
    (40, 32): SystemCalls(read=3, close=6, poll=168, ppoll=(336, 414)),  # 32-bit Arm, EABI (armel, armhf)
    (8, 32): SystemCalls(read=4003, close=4006, poll=4188, ppoll=(4302, 4414)),  # MIPS o32 (mipsel), not n32
    (8, 64): SystemCalls(read=5000, close=5003, poll=5007, ppoll=(5261,)),  # MIPS n64 (mips64el)
    (21, 64): SystemCalls(read=3, close=6, poll=167, ppoll=(281,)),  # ppc64 and ppc64le
    (243, 64): SystemCalls(read=63, close=57, poll=None, ppoll=(73,)),  # riscv64
    (22, 64): SystemCalls(read=3, close=6, poll=168, ppoll=(302,)),  # s390x
}


@functools.lru_cache(maxsize=None)
def system_calls():
    """The system calls that the kernel sees when a test starts the program,
    and the architecture they belong to: the program's own, or, under an
    emulator such as qemu-user, which makes the program's calls as calls of
    its own, the emulator's. Skips the test when they are not known."""
    executable = config.emulator[0] if config.emulator else config.program
    architecture = elf_architecture(shutil.which(executable) or executable)
    if architecture is None:
        raise unittest.SkipTest(f"{executable} is not an ELF file: its system calls are not known")
    calls = SYSTEM_CALLS.get((architecture.machine, architecture.word_size))
    if calls is None:
        raise unittest.SkipTest(f"the system calls of {executable} (ELF machine {architecture.machine}, "
                                f"{architecture.word_size}-bit) are not known to the tests")
    return calls, architecture


def close_fails_with_eio_on_stdout():
    """A seccomp filter, set in the child before exec, under which close(1)
    fails with EIO, as a close on a network file system can after a delayed
    write error."""
    calls, architecture = system_calls()
    # seccomp names an architecture by its ELF machine and these flags.
    audit_arch = architecture.machine | (0x80000000 if architecture.word_size == 64 else 0) | \
        (0x40000000 if architecture.byte_order == "little" else 0)
    # The first argument is 64 bits wide, in the kernel's byte order.
    low_half, high_half = (16, 20) if architecture.byte_order == "little" else (20, 16)
    load, jump_if_equal, ret = 0x20, 0x15, 0x06
    filter_code = [
        (load, 0, 0, 4),  # the architecture
        (jump_if_equal, 0, 7, audit_arch),
        (load, 0, 0, 0),  # the system call
        (jump_if_equal, 0, 5, calls.close),
        (load, 0, 0, low_half),  # its first argument
        (jump_if_equal, 0, 3, 1),
        (load, 0, 0, high_half),
        (jump_if_equal, 0, 1, 0),
        (ret, 0, 0, 0x00050000 | errno.EIO),  # fail with EIO
        (ret, 0, 0, 0x7FFF0000),  # allow
    ]
    code = b"".join(struct.pack("HBBI", *instruction) for instruction in filter_code)
    buffer = ctypes.create_string_buffer(code)

    class SockFprog(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]

    program = SockFprog(len(filter_code), ctypes.addressof(buffer))
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_no_new_privs, pr_set_seccomp, seccomp_mode_filter = 38, 22, 2

    def install():
        if libc.prctl(pr_set_no_new_privs, 1, 0, 0, 0) != 0 or \
                libc.prctl(pr_set_seccomp, seccomp_mode_filter, ctypes.byref(program), 0, 0) != 0:
            os._exit(125)

    install.filter_code = buffer  # it must live until the child has taken the filter
    return install


def parent(pid):
    """The parent of pid, from /proc/PID/stat; None when pid is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return None


def descends_from_this_process(pid):
    """Whether pid is a child of this process, or a child of one; None when
    pid is gone. An ancestor that ends while it is looked up has given its
    children a new parent by then: the lookup starts again."""
    chain = [pid]
    while chain[-1] != os.getpid():
        above = parent(chain[-1])
        if above is None and len(chain) == 1:
            return None
        if above is None:
            chain = [pid]
        elif above <= 1:
            return False
        else:
            chain.append(above)
    return len(chain) > 1


def current_system_call(pid):
    """The system call that a process is in, with its first three
    arguments, from /proc/PID/syscall; None when it is in none or gone.
    Read only for a process that descends from this one: where Yama's
    ptrace scope is 1, Ubuntu's default, the kernel refuses it for any
    other to a user without CAP_SYS_PTRACE, so the tests must never need
    it, whoever runs them."""
    descends = descends_from_this_process(pid)
    if descends is None:
        return None
    if not descends:
        raise AssertionError(f"/proc/{pid}/syscall is read only for a process that descends from the test, "
                             f"which {pid} does not")
    try:
        with open(f"/proc/{pid}/syscall") as call:
            fields = call.read().split()
    except PermissionError as refused:
        raise AssertionError(f"the kernel refuses /proc/{pid}/syscall to the test, which started it: "
                             f"{refused.strerror} (is Yama's ptrace scope above 1?)") from refused
    except OSError:
        return None
    if len(fields) < 4 or not fields[0].isdigit():
        return None
    return int(fields[0]), int(fields[1], 16), int(fields[2], 16), int(fields[3], 16)


# poll's timeout is a C int: -1 fills its low 32 bits, whether the C library
# widens it to the register with or without its sign.
NO_DEADLINE = 0xFFFFFFFF


def waiting_for_input(pid):
    """Asleep reading standard input, or polling it without a deadline."""
    calls = system_calls()[0]
    call = current_system_call(pid)
    if call is None or process_state(pid) != "S":
        return False
    number, first, _, third = call
    reading = number == calls.read and first == 0
    polling = (number == calls.poll and (third & NO_DEADLINE) == NO_DEADLINE) or \
        (number in calls.ppoll and third == 0)
    return reading or polling


def polling_with_a_deadline(pid):
    """Asleep waiting for input that must come within a time."""
    calls = system_calls()[0]
    call = current_system_call(pid)
    if call is None or process_state(pid) != "S":
        return False
    number, _, _, third = call
    return (number == calls.poll and (third & NO_DEADLINE) != NO_DEADLINE) or \
        (number in calls.ppoll and third != 0)


def process_state(pid):
    """The state letter of /proc/PID/stat (S asleep, T stopped, Z ended and
    not reaped, X reaped and on its way out), or "gone"."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "gone"


def signal_masks(pid):
    """The signals pending, blocked, ignored and caught of the process, as
    /proc/PID/status shows them, to say why a signal did nothing."""
    try:
        with open(f"/proc/{pid}/status") as status:
            return " ".join(line.strip() for line in status
                            if line.startswith(("SigPnd", "ShdPnd", "SigBlk", "SigIgn", "SigCgt")))
    except OSError:
        return "gone"


def context_switches(pid):
    """How often the process has given up a processor, from
    /proc/PID/status: it changes only while the process runs."""
    try:
        with open(f"/proc/{pid}/status") as status:
            return sum(int(line.split()[1]) for line in status if "ctxt_switches:" in line)
    except OSError:
        return None


def foreground_group(pid):
    """The process group in the foreground of the controlling terminal of
    pid, from /proc/PID/stat; None when pid is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[5])
    except OSError:
        return None


def ended(pid):
    """Ended, whether or not its parent has reaped it yet."""
    return process_state(pid) in ("gone", "Z", "X")


def unreaped_end_signal(pid):
    """The signal that ended a process its parent has not reaped yet, read
    off the exit code that /proc keeps for it; None for any other process."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    if fields[0] != "Z" or not os.WIFSIGNALED(int(fields[-1])):
        return None
    return os.WTERMSIG(int(fields[-1]))
