/*
 * Binds the kernel, runs the launcher, then ends with its non-zero result, else the last run's
 * exit code.
 */
#include "host/command_line.h"
#include "host/kernel_interface.h"
#include "host/launcher.h"
#include "host/main_loop.h"

int main(int argc, char** argv) {
  vm_bindKernel(kernel_entryPoints());
  const int32_t result = os_main(wince_commandLineFromArgs(argc, argv));
  return result != 0 ? result : vm_lastExitCode();
}
