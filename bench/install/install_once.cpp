// One whole install on a new machine, for counting instructions and host
// calls: install_once full|light DIR [fresh]. The machine's files are first
// left to get older than the file clock's tick, as on a real machine, unless
// "fresh" is given. The run itself is RunOnce (callgrind's --toggle-collect);
// it is framed on stderr by the lines "run begins" and "run ends", so that a
// system-call trace can be cut to it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "machines.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (std::strcmp(argv[1], "full") != 0 && std::strcmp(argv[1], "light") != 0) ||
      (argc == 4 && std::strcmp(argv[3], "fresh") != 0)) {
    std::fprintf(stderr, "usage: install_once full|light DIR [fresh]\n");
    return 2;
  }
  std::string error;
  std::vector<uint8_t> light;
  if (std::strcmp(argv[1], "light") == 0 && (light = benchinstall::LightImage(&error)).empty()) {
    std::fprintf(stderr, "install_once: %s\n", error.c_str());
    return 1;
  }
  if (!benchinstall::FreshMachine(argv[2], light.empty() ? nullptr : &light, &error)) {
    std::fprintf(stderr, "install_once: %s\n", error.c_str());
    return 1;
  }
  if (argc == 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  static const char begin[] = "run begins\n", end[] = "run ends\n";
  if (::write(2, begin, sizeof begin - 1) < 0) return 1;
  bool ok = benchinstall::RunOnce(argv[2], &error);
  if (::write(2, end, sizeof end - 1) < 0) return 1;
  if (!ok) {
    std::fprintf(stderr, "install_once: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
