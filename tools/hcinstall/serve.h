// hcinstall --serve: the installer's run with a person at the machine, through
// a page served on the loopback interface. The run itself stays on the calling
// thread (the machine's); the server's threads only queue the person's input
// and read what the machine last published.
#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string>

#include "session.h"

namespace hcinstall {

struct ServeControl {
  // Told the page's address (with the token) once the server listens.
  std::function<void(const std::string& url)> ready;
  // Set from any thread: the run is stopped if it still goes, and Serve
  // returns once the run has ended.
  std::atomic<bool> stop{false};
  // Requests beyond this rate (with a burst of as many) get 429.
  double requestsPerSecond = 400;
};

// Runs the installer with the person's input from the page until the run has
// ended and `stop` is set; returns the run's exit code. `port` 0 picks a free one.
int Serve(const Options& options, int port, ServeControl& control, std::ostream& err);

// The tool's --serve: prints the page's address, stops on SIGINT or SIGTERM.
int ServeMain(const Options& options, int port, std::ostream& out, std::ostream& err);

}  // namespace hcinstall
