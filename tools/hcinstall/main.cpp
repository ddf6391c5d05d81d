// hcinstall: runs the installer on a simulated machine and sums the run up.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "common/cli.h"
#include "serve.h"
#include "session.h"

namespace {

// Turns the command line into one Options value and hands it to Run or, with a port given, to
// ServeMain; what they return is the process's exit code. Arguments are judged from left to right,
// and the first bad one, or --help or --version, ends the program before a machine is opened or
// created. Conflicts between options are judged once all have been read.
const char kUsage[] =
    "usage: hcinstall [--machine DIR] [--input SCRIPT] [--transcript FILE] [--program DOSPATH]\n"
    "                 [--screenshots DIR] [--ask-dir] [--no-run] [--serve PORT]\n"
    "Runs the installer on the simulated machine in DIR (default ./machine; a folder\n"
    "that does not exist becomes a new default machine) and prints what it did.\n"
    "  --machine DIR       the machine folder (machine.ini and one folder per drive)\n"
    "  --input SCRIPT      the scripted user's actions, e.g. \"ok; close\" (default:\n"
    "                      machine.ini [Input] Script)\n"
    "  --transcript FILE   also write the transcript (one JSON object a line) to FILE;\n"
    "                      - writes it to standard output in place of the summary\n"
    "  --program DOSPATH   run this image of the machine instead of [Machine] Program\n"
    "  --screenshots DIR   save the screen as PNG files into DIR\n"
    "  --ask-dir           ask for the installation directory before installing\n"
    "  --no-run            only create or check the machine; change nothing in it\n"
    "  --serve PORT        a person runs the installer from a web page served on\n"
    "                      127.0.0.1:PORT (0: a free port); prints the page's address\n"
    "  --help, --version\n"
    "Exit codes: 0 the installer ran to its end, 1 the machine or the image is\n"
    "unusable, 2 a misused command line, 3 the run was stopped as hung (its summary\n"
    "is printed all the same), 4 the summary, the transcript or a screenshot could\n"
    "not be written (the reason is on stderr).\n";

using hctool::Misuse;

// --help and --version: text that does not reach standard output is a failure.
int Answer(const std::string& text) {
  std::cout << text << std::flush;
  if (std::cout) return 0;
  // A stream can fail without setting errno, so EIO stands in for 0 and the message still has a
  // reason.
  hctool::Error(hctool::IoError("write", "-", errno ? errno : EIO));
  return hcinstall::kExitOutputLost;
}

}  // namespace

int main(int argc, char** argv) {
  hctool::SetToolName("hcinstall");
  hcinstall::Options options;
  // -1 means --serve was not given; 0 cannot mean that, as it asks for a free port.
  int servePort = -1;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // Takes the next argument whatever it looks like and moves i past it: "--machine --no-run"
    // names a folder "--no-run". At the end of argv it fails and leaves i alone.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      return Answer(kUsage);
    } else if (arg == "--version") {
      return Answer(std::string("hcinstall ") + HC_VERSION + "\n");
    } else if (arg == "--no-run") {
      options.noRun = true;
    } else if (arg == "--ask-dir") {
      options.askDir = true;
    } else if (arg == "--machine" || arg == "--input" || arg == "--transcript" || arg == "--program" ||
               arg == "--screenshots") {
      if (!value(&v)) return Misuse(arg + " needs a value");
      // An empty script is allowed: it still sets options.input, so Run uses it instead of the
      // script in machine.ini.
      if (v.empty() && arg != "--input") return Misuse(arg + " needs a non-empty value");
      // A repeated option overwrites the earlier value, so the last one counts.
      if (arg == "--machine") options.machine = v;
      if (arg == "--input") options.input = v;
      if (arg == "--transcript") options.transcript = v;
      if (arg == "--program") options.program = v;
      if (arg == "--screenshots") options.screenshots = v;
    } else if (arg == "--serve") {
      if (!value(&v)) return Misuse("--serve needs a port");
      long port;
      if (!hctool::ParseInt(v, 0, 65535, &port)) return Misuse("--serve needs a port from 0 to 65535");
      servePort = int(port);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Misuse("unknown option " + arg);
    } else {
      // A lone "-" or an empty argument also ends here, since an option needs a dash and something
      // after it.
      return Misuse("unexpected operand " + arg + " (hcinstall takes options only)");
    }
  }
  if (servePort >= 0) {
    if (options.noRun) return Misuse("--serve and --no-run exclude each other");
    // Blocks until the run has ended and SIGINT or SIGTERM has come; the summary goes to the page,
    // not to std::cout.
    return hcinstall::ServeMain(options, servePort, std::cout, std::cerr);
  }
  return hcinstall::Run(options, std::cout, std::cerr);
}
