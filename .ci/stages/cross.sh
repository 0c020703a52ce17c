#!/usr/bin/env bash
# Checks: Linux on each Debian 12 architecture and on riscv64: every test
#   runs and passes, none skipped (qemu-user off x86), packaged
#   (cmake --workflow --preset aarch64-linux-gnu, ...); each Debian package
#   is for its architecture and holds the program of its CPU, its Depends
#   those dpkg-shlibdeps reads where dpkg holds that C library.
# Installs: the build tools, tmux, groff-base, fish, busybox, binutils,
#   file, dpkg-dev, qemu-user-static, libc6:i386, libstdc++6:i386, each
#   cross compiler.
# Changes on the host: adds the i386 architecture, which stays, as the
#   i386 packages installed for it do.
source .ci/lib.sh

# Each build for a CPU: its GNU triple, its Debian architecture, and what
# file(1) must say of its program: word size, byte order, machine and
# dynamic loader, which alone tells armel from armhf.
cross_builds=(
  "x86_64-linux-gnu amd64 ELF 64-bit LSB .*, x86-64, .*interpreter /lib64/ld-linux-x86-64\.so\.2,"
  "aarch64-linux-gnu arm64 ELF 64-bit LSB .*, ARM aarch64, .*interpreter /lib/ld-linux-aarch64\.so\.1,"
  "arm-linux-gnueabi armel ELF 32-bit LSB .*, ARM, EABI5 .*interpreter /lib/ld-linux\.so\.3,"
  "arm-linux-gnueabihf armhf ELF 32-bit LSB .*, ARM, EABI5 .*interpreter /lib/ld-linux-armhf\.so\.3,"
  "i686-linux-gnu i386 ELF 32-bit LSB .*, Intel 80386, .*interpreter /lib/ld-linux\.so\.2,"
  "mips64el-linux-gnuabi64 mips64el ELF 64-bit LSB .*, MIPS, MIPS64 .*interpreter /lib64/ld\.so\.1,"
  "mipsel-linux-gnu mipsel ELF 32-bit LSB .*, MIPS, MIPS32 .*interpreter /lib/ld\.so\.1,"
  "powerpc64le-linux-gnu ppc64el ELF 64-bit LSB .*, 64-bit PowerPC .*interpreter /lib64/ld64\.so\.2,"
  "s390x-linux-gnu s390x ELF 64-bit MSB .*, IBM S/390, .*interpreter /lib/ld64\.so\.1,"
  "riscv64-linux-gnu riscv64 ELF 64-bit LSB .*, UCB RISC-V, .*interpreter /lib/ld-linux-riscv64-lp64d\.so\.1,"
)
triples=() compilers=()
for build in "${cross_builds[@]}"; do
  read -r triple arch description <<<"$build"
  triples+=("$triple")
  # This machine's own compilers are those of its triple.
  if [ "$triple" != "$(uname -m)-linux-gnu" ]; then
    compilers+=("g++-${triple//_/-}")
  fi
done
# The cross compilers, not gcc-multilib, which Debian 12 has conflict with
# them; and the 32-bit x86 libraries, with which an x86-64 kernel runs i386
# programs itself.
add_i386
need "${build_tools[@]}" tmux groff-base fish busybox binutils file dpkg-dev qemu-user-static \
  libc6:i386 libstdc++6:i386 "${compilers[@]}"
versions "${triples[@]/%/-g++}" qemu-aarch64-static

# One workflow after the other, the next build made meanwhile with what
# the tests leave of the cores. Under the emulator the tests are bound by
# the processor: one for each core.
export CTEST_PARALLEL_LEVEL=$jobs
for index in "${!cross_builds[@]}"; do
  read -r triple arch description <<<"${cross_builds[index]}"
  say "$triple"
  if [ $((index + 1)) -lt ${#triples[@]} ]; then
    prebuild "${triples[index + 1]}" "build-cross/${triples[index + 1]}"
  fi
  dir=build-cross/$triple
  rm -f "$dir"/census_*.deb
  workflow "$triple" "$dir"
  no_test_skipped "$dir"
  deb=$(ls "$dir"/census_*.deb)
  [[ $deb == "$dir"/census_*_"$arch".deb ]]
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ]
  dpkg-deb --contents "$deb" | grep ' \./usr/bin/census$' >/dev/null
  rm -rf "$dir/unpacked"
  dpkg-deb --extract "$deb" "$dir/unpacked"
  [[ $(file -b "$dir/unpacked/usr/bin/census") =~ ^$description ]]
  depends=$(dpkg-deb --field "$deb" Depends)
  [[ $depends =~ ^libc6\ \(\>=\ 2\.[0-9]+\) ]]
  if [ "$(dpkg-query -W -f '${db:Status-Status}' "libc6:$arch" 2>/dev/null)" = installed ]; then
    mkdir -p "$dir/shlibdeps/debian"
    touch "$dir/shlibdeps/debian/control"
    [ "$(cd "$dir/shlibdeps" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -O ../unpacked/usr/bin/census 2>/dev/null)" \
      = "shlibs:Depends=$depends" ]
    say "the Depends are those of dpkg-shlibdeps with libc6:$arch"
  fi
  say "${deb##*/}, Depends: $depends"
done
