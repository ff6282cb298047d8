#include <zenvel/runtime.h>

#include "allocator_setting.h"
#include "lib.h"

// Command-line arguments are not the program's to read.
int main() {
  // A refused setting only costs speed.
  quillsum::keep_freed_memory_between_calls();
  return zenvel::run_main([] { return quillsum::start_desktop_app(); });
}
