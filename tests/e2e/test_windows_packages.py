"""Makes the zip of a Windows build with cpack and checks what it holds:
the program, stripped and of the sources' time, the README and the licence
with Windows' line ends."""

import os
import struct
import subprocess
import zipfile

from harness import runner
from harness.config import config
from test_packages import TIMEOUT, Packages


class WindowsZipTests(Packages):
    generators = "ZIP"

    def test_zip_holds_the_program_readme_and_licence_with_windows_line_ends(self):
        path = self.package("census-*.zip")
        with zipfile.ZipFile(path) as archive:
            names = archive.namelist()
            files = {name.split("/", 1)[1] for name in names if not name.endswith("/")}
            self.assertEqual(files, {"bin/census.exe", "README.md", "LICENSE.txt"})
            with open(os.path.join(config.source_dir, "LICENSE"), "rb") as licence:
                expected = licence.read().replace(b"\n", b"\r\n")
            self.assertEqual(archive.read(next(name for name in names if name.endswith("/LICENSE.txt"))),
                             expected, "LICENSE.txt is not the licence with CR LF line ends")
            program = archive.extract(next(name for name in names if name.endswith("/bin/census.exe")),
                                      self.folder)
        headers = subprocess.run([config.objdump, "-h", program], capture_output=True, check=True,
                                 timeout=TIMEOUT).stdout
        self.assertNotIn(b".debug_", headers, "census.exe is not stripped")
        with open(program, "rb") as file:
            image = file.read()
        # The time stamp of the PE header, 8 bytes past its start.
        time_stamp, = struct.unpack_from("<I", image, struct.unpack_from("<I", image, 0x3C)[0] + 8)
        self.assert_of_the_sources_time([time_stamp], "census.exe's header")


if __name__ == "__main__":
    runner.main()
