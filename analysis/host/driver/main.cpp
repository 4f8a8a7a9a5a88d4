// parlix CONTROL_FILE: one run of one analysis option.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("parlix %s\n", PARLIX_VERSION);
    return 0;
  }
  std::fprintf(stderr, "usage: parlix CONTROL_FILE\n       parlix --version\n");
  return 2;
}
