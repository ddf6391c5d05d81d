// The hclzh tool as a user runs it: round trips through files and pipes, and
// clear failures on bad data, full disks and misuse.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corpus.h"
#include "test_util.h"

namespace {

const std::string kTool = std::string(HC_BINARY_DIR) + "/tools/hclzh/hclzh";

// Files of one test, apart from those of tests that run at the same time,
// also in other build folders: each process works in a folder of its own,
// removed when the process ends.
std::string Path(const std::string& name) {
  struct Folder {
    std::filesystem::path dir;
    Folder() {
      std::string tmpl = testing::TempDir() + "hclzh-XXXXXX";
      dir = mkdtemp(tmpl.data()) ? tmpl : testing::TempDir();
    }
    ~Folder() {
      std::error_code ec;
      if (dir != testing::TempDir()) std::filesystem::remove_all(dir, ec);
    }
  };
  static Folder folder;
  return (folder.dir / (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name))
      .string();
}

struct Outcome {
  int status;
  std::string err;
};

// Runs a shell command line with the tool as $T; stderr is captured.
Outcome Sh(const std::string& cmd) {
  std::string errFile = Path("stderr.txt");
  std::string line = "T='" + kTool + "'; " + cmd + " 2>'" + errFile + "'";
  int raw = std::system(line.c_str());
  std::ifstream in(errFile);
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err};
}

void Write(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Hclzh, RoundTripsThroughFilesAndPipes) {
  Bytes data = corpus::Binary(200000);
  Write(Path("in.bin"), data);
  ASSERT_EQ(Sh("$T encode -o '" + Path("a.lzh") + "' '" + Path("in.bin") + "'").status, 0);
  EXPECT_EQ(Read(Path("a.lzh")), Encode(data));
  // From a pipe, whose length is found by spooling it.
  ASSERT_EQ(Sh("cat '" + Path("in.bin") + "' | $T encode > '" + Path("b.lzh") + "'").status, 0);
  EXPECT_EQ(Read(Path("b.lzh")), Read(Path("a.lzh")));
  ASSERT_EQ(Sh("cat '" + Path("a.lzh") + "' | $T decode -o '" + Path("out.bin") + "'").status, 0);
  EXPECT_EQ(Read(Path("out.bin")), data);
  ASSERT_EQ(Sh("$T encode -o '" + Path("e.lzh") + "' /dev/null").status, 0);
  EXPECT_EQ(Read(Path("e.lzh")), Bytes({0, 0, 0, 0, 0xC7, 0x00, 0xFF}));
}

TEST(Hclzh, BadDataFailsWithAMessage) {
  Bytes packed = Encode(corpus::Text(50000));
  Bytes hugeHeader = {0xFF, 0xFF, 0xFF, 0x7F};
  hugeHeader.insert(hugeHeader.end(), packed.begin() + 4, packed.begin() + 200);
  Bytes negative = packed;
  negative[3] = 0x80;
  struct {
    const char* name;
    Bytes input;
    const char* message;
  } const cases[] = {
      {"cut in the middle", Bytes(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)),
       "compressed data is truncated"},
      {"trailer missing", Bytes(packed.begin(), packed.end() - 1), "compressed data is truncated"},
      {"header only", Bytes(packed.begin(), packed.begin() + 4), "compressed data is truncated"},
      {"part of a header", {0x10, 0x00}, "compressed data is truncated"},
      {"empty", {}, "compressed data is truncated"},
      {"size far beyond the data", hugeHeader, "compressed data is truncated"},
      {"negative size", negative, "size is negative"},
  };
  for (const auto& c : cases) {
    Write(Path("bad.lzh"), c.input);
    Outcome r = Sh("$T decode -o '" + Path("bad.out") + "' '" + Path("bad.lzh") + "'");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(std::ifstream(Path("bad.out")).good()) << c.name << ": partial output left behind";
  }
}

TEST(Hclzh, FullDiskAndMissingFiles) {
  Write(Path("in.bin"), corpus::Random(300000));
  for (const char* cmd : {"encode", "decode"}) {
    std::string input = Path("in.bin");
    if (std::string(cmd) == "decode") {
      Write(Path("in.lzh"), Encode(corpus::Random(300000)));
      input = Path("in.lzh");
    }
    Outcome r = Sh("$T " + std::string(cmd) + " -o /dev/full '" + input + "'");
    EXPECT_EQ(r.status, 1) << cmd;
    EXPECT_NE(r.err.find("cannot write /dev/full: no space left on device"), std::string::npos) << r.err;
  }
  Outcome r = Sh("$T decode '" + Path("does-not-exist") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

TEST(Hclzh, Misuse) {
  for (const char* args : {"", "squeeze", "encode -o", "decode a b", "encode --fast x"}) {
    Outcome r = Sh("$T " + std::string(args) + " < /dev/null > /dev/null");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << args;
  }
  EXPECT_EQ(Sh("$T --help > /dev/null").status, 0);
  EXPECT_EQ(Sh("$T --version > /dev/null").status, 0);
}

}  // namespace
