// SPDX-License-Identifier: BSD-2-Clause
#include "kernel_files.h"

#include <sys/statfs.h>

namespace {

// The magic numbers of the kernel's own file systems.
const unsigned long kKernelFileSystems[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x62656570,  // configfs
    0xde5e81e4,  // efivarfs
    0xcafe4a11,  // bpf
    0x6165676c,  // pstore
};

bool is_kernel_file_system(const struct statfs &fs) {
  for (unsigned long magic : kKernelFileSystems)
    if (static_cast<unsigned long>(fs.f_type) == magic) return true;
  return false;
}

}  // namespace

bool is_kernel_file(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && is_kernel_file_system(fs);
}

bool is_kernel_file(const std::string &path) {
  struct statfs fs;
  return statfs(path.c_str(), &fs) == 0 && is_kernel_file_system(fs);
}
