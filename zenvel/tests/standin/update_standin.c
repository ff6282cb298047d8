/* A stand-in for the program in the updater's tests: writes its version and
   process id to the file named by its first argument; with "wait" as the
   second argument it then stays running until it is ended. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  /* Holds none of the test's output streams open while it waits. */
  close(0);
  close(1);
  close(2);
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.part", argv[1]);
  FILE* report = fopen(temporary, "w");
  if (!report)
    return 1;
  fprintf(report, "%s %ld\n", STANDIN_VERSION, (long)getpid());
  fclose(report);
  rename(temporary, argv[1]);
  if (argc > 2 && strcmp(argv[2], "wait") == 0) {
    for (int i = 0; i < 300; ++i) sleep(1);
  }
  return 0;
}
