// The audit architecture that a seccomp filter checks first: a system call
// made by another convention than the program's own has other numbers.
#pragma once

#include <linux/audit.h>

#include <cstdint>

namespace host {

#if defined(__x86_64__)
inline constexpr std::uint32_t FilterArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t FilterArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
inline constexpr std::uint32_t FilterArch = AUDIT_ARCH_I386;
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr std::uint32_t FilterArch = AUDIT_ARCH_RISCV64;
#else
#error "the seccomp filter needs this machine's audit architecture"
#endif

}  // namespace host
