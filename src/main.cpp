#include <zenvel/runtime.h>

#include "lib.h"

// Command-line arguments are not the program's to read.
int main() {
  return zenvel::run_main([] { return quillsum::start_desktop_app(); });
}
