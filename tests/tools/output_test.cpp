// The tools' output files: a run stopped by a signal leaves nothing behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/output.h"

namespace fs = std::filesystem;

namespace {

TEST(OutputFile, ASignalRemovesTheTemporaryFile) {
  const fs::path dir = fs::path(HC_BINARY_DIR) / "tests" / "tools" / "signal";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // Each signal gets its own child, so the test runner survives to inspect the directory.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      hctool::OutputFile::RemoveTempOnSignal();
      hctool::OutputFile out;
      std::string error;
      // A failed setup exits with 1 and a survived signal with 2; both are ordinary exits, so
      // WIFSIGNALED is false below. _exit skips destructors, so out's destructor cannot account
      // for an empty directory.
      if (!out.Open((dir / "out.bin").string(), &error) || !out.Write(std::string_view("half"), &error)) _exit(1);
      raise(sig);
      _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": status " << status;
    EXPECT_TRUE(fs::is_empty(dir)) << sig;
  }
}

}  // namespace
