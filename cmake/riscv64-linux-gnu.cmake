# Cross build for 64-bit RISC-V Linux (Debian's riscv64) with Debian's
# g++-riscv64-linux-gnu; its programs and tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(census_cross_triple riscv64-linux-gnu)
set(census_debian_architecture riscv64)
set(census_cross_qemu qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
