"""A test that hangs once it has started what each module of the harness
starts, for the suite to stop as CTest stops a test past its time (see
runner.stopped_run). Not one of the suite's tests: it never ends by
itself."""

import os
import subprocess
import tempfile
import unittest

from harness import program, runner
from harness.config import config
from harness.terminal import Session
from harness.tmux import Shell
from harness.wine import Console, Display, windows_path


class HangTests(unittest.TestCase):
    def test_hang(self):
        folder = os.environ[runner.HANG_FOLDER]
        # What it leaves in temporary folders, such as a display's copy of
        # the Wine prefix, goes with the hang's folder.
        tempfile.tempdir = folder
        if getattr(config, "launcher", None):
            display = Display()
            # Wine's own programs in the prefix that the tests share serve
            # them all: the hang, killed with all below it, would end those
            # it had started. It starts its Wine programs in the display's.
            os.environ["WINEPREFIX"] = display.env["WINEPREFIX"]
            subprocess.Popen(program.command(config.launcher, "--new-console", windows_path(config.program)),
                             env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if config.tmux:
                Console()
        else:
            Session(job_control=True)
            if config.tmux:
                shell = Shell(folder)
                shell.send("-l", '"$CENSUS" &')
                shell.send("Enter")
        # Hangs in a run of the harness, as a test does whose program hangs.
        program.run(["sh", "-c", 'sleep 600 & touch "$1"/ready; exec sleep 600', "sh", folder], timeout=None)


if __name__ == "__main__":
    runner.main()
