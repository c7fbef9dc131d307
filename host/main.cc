#include "host/command_line.h"
#include "host/kernel_interface.h"
#include "host/launcher.h"

int main(int argc, char** argv) {
  vm_bindKernel(kernel_entryPoints());
  return os_main(wince_commandLineFromArgs(argc, argv));
}
