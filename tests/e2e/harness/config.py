"""The one configuration of a test run: what the build wrote for its
configuration (tests/e2e-<config>.json in the build tree), and the optional
tools, found on PATH when the tests run."""

import json
import shutil
import types

# Filled in by load before any test runs: path, the file it was loaded
# from. From the build: emulator, the command that runs the build's
# programs ([] on this machine); program, program_without_storage and, on
# Unix, program_with_ each of interrupted_settings_change,
# stream_error_without_cause, key_taken_by_another_reader and
# clock_past_24_days, and stubborn, which only SIGKILL ends; for Windows
# sleeper, launcher, console_mode, control_event, console_text and
# window_text: absolute paths; report, the expected report's bytes (LF line
# ends); key_window, seconds; version; source_dir, the project's sources;
# cmake, build_dir and build_config, for installing; cpack, which makes the
# packages; for Windows, objdump and windres, the build's binary tools, and
# machine, the processor the build is for (CMake's name). Found on
# PATH, each a path or None: tmux, bash, dash, fish, busybox, ksh93, mksh,
# groff, xvfb, xdotool, wineconsole, wineserver, makensis.
config = types.SimpleNamespace()

OPTIONAL_TOOLS = {"tmux": "tmux", "bash": "bash", "dash": "dash", "fish": "fish", "busybox": "busybox",
                  "ksh93": "ksh93", "mksh": "mksh",
                  "groff": "groff", "xvfb": "Xvfb", "xdotool": "xdotool", "wineconsole": "wineconsole",
                  "wineserver": "wineserver", "makensis": "makensis"}


def load(path):
    with open(path, encoding="utf-8") as file:
        settings = json.load(file)
    with open(settings.pop("report"), "rb") as report:
        config.report = report.read()
    config.key_window = settings.pop("key_window_ms") / 1000
    vars(config).update(settings)
    config.path = path
    for name, command in OPTIONAL_TOOLS.items():
        setattr(config, name, shutil.which(command))
