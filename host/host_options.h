#pragma once

#include <cstdint>

// The host's own options on the command line, and what they leave for the virtual machine.

// The arguments handed to the virtual-machine thread: pointers into the launcher's UTF-8
// vector (no copies).
struct VmArguments {
  int32_t count = 0;
  char** vector = nullptr;
};

// Until the virtual-machine thread starts: the size "-heapsize" asked for (0 when none),
// used only by the free-memory test. From then on: the managed heap's size.
extern uint32_t os_heapSize;

inline constexpr uint32_t kMinHeapSizeOption = 307200;   // 0x4B000
inline constexpr uint32_t kMaxHeapSizeOption = 8388608;  // 0x800000

inline constexpr const char* kUsageText =
    "Usage:\n"
    "-tck <url> or -autotest <url>  Start the TCKRunner with the given URL.\n"
    "-tck1 <url>         Same as -tck, but only run 1 test.\n"
    "-D<name>=<value>    Set java system property\n"
    "Other arguments are passed to the VM and AMS. See Zarn Ams doumentation.\n";

// Carries out the host options among vector[1 .. count-1] (properties, heap size,
// rotation, usage text) and answers a new vector (free() it, not its strings) of the
// other arguments in their order; *outCount receives their number. vector[0], the
// program name, is never passed on. A malformed option value is ignored.
char** os_parseOptions(int32_t count, char** vector, int32_t* outCount) noexcept;
