// The host's call into a plugin, with the callee's stack handling measured:
// the arguments are pushed afresh, so what the callee popped shows in ESP.
#include "tests/harness/stand_in.h"

// Cdecl: fn, args, count, popped.
extern "C" __attribute__((naked)) uint32_t CheckedCall(const void*, const uint32_t*, uint32_t,
                                                       int*) {
  asm volatile(
      "push %ebp\n"
      "mov %esp, %ebp\n"
      "push %esi\n"
      "push %edi\n"
      "push %ebx\n"
      "mov 12(%ebp), %esi\n"
      "mov 16(%ebp), %ecx\n"
      "1:\n"
      "test %ecx, %ecx\n"
      "jz 2f\n"
      "dec %ecx\n"
      "pushl (%esi,%ecx,4)\n"
      "jmp 1b\n"
      "2:\n"
      "mov %esp, %edi\n"
      "call *8(%ebp)\n"
      "mov %esp, %ecx\n"
      "sub %edi, %ecx\n"
      "mov 20(%ebp), %edx\n"
      "mov %ecx, (%edx)\n"
      "lea -12(%ebp), %esp\n"
      "pop %ebx\n"
      "pop %edi\n"
      "pop %esi\n"
      "pop %ebp\n"
      "ret\n");
}
