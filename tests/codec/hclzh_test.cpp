// The hclzh tool as a user runs it: round trips through files and pipes, and
// clear failures on bad data, full disks and misuse.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  // "-" names the standard streams on either side.
  ASSERT_EQ(Sh("$T decode -o - - < '" + Path("a.lzh") + "' > '" + Path("dash.bin") + "'").status, 0);
  EXPECT_EQ(Read(Path("dash.bin")), data);
}

// Lists the folder that holds the test's files, for files left behind.
std::vector<std::string> FolderFiles() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(Path("x")).parent_path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Hclzh, OutputIsReplacedOnlyWhenComplete) {
  Bytes data = corpus::Text(100000);
  Bytes packed = Encode(data);
  Write(Path("good.lzh"), packed);
  Write(Path("cut.lzh"), Bytes(packed.begin(), packed.end() - 100));
  const Bytes old = {'o', 'l', 'd'};
  // A failed run leaves the file that was there as it was, and nothing else.
  Write(Path("out.bin"), old);
  Sh("true");  // its stderr file is there from now on
  std::vector<std::string> before = FolderFiles();
  Outcome r = Sh("$T decode -o '" + Path("out.bin") + "' '" + Path("cut.lzh") + "'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Read(Path("out.bin")), old);
  EXPECT_EQ(FolderFiles(), before);
  // A complete run replaces it, keeping its mode.
  ASSERT_EQ(chmod(Path("out.bin").c_str(), 0640), 0);
  ASSERT_EQ(Sh("$T decode -o '" + Path("out.bin") + "' '" + Path("good.lzh") + "'").status, 0);
  EXPECT_EQ(Read(Path("out.bin")), data);
  struct stat st;
  ASSERT_EQ(stat(Path("out.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FolderFiles(), before);
  // Through a symbolic link the file it leads to is replaced; the link stays.
  Write(Path("out.bin"), old);
  ASSERT_EQ(symlink(Path("out.bin").c_str(), Path("link.bin").c_str()), 0);
  ASSERT_EQ(Sh("$T decode -o '" + Path("link.bin") + "' '" + Path("good.lzh") + "'").status, 0);
  ASSERT_EQ(lstat(Path("link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(Path("out.bin")), data);
}

TEST(Hclzh, RefusesToWriteAFileOverItself) {
  Bytes data = corpus::Binary(20000);
  Write(Path("f.bin"), data);
  Write(Path("f.lzh"), Encode(data));
  ASSERT_EQ(link(Path("f.bin").c_str(), Path("g.bin").c_str()), 0);
  ASSERT_EQ(symlink(Path("f.bin").c_str(), Path("s.bin").c_str()), 0);
  const std::string dir = std::filesystem::path(Path("f.bin")).parent_path().string();
  const std::string rel = std::filesystem::path(Path("f.bin")).filename().string();
  struct {
    std::string args;
    std::string file;  // the file that must stay as it was
  } const cases[] = {
      {"encode -o '" + Path("f.bin") + "' '" + Path("f.bin") + "'", Path("f.bin")},
      {"decode -o '" + Path("f.lzh") + "' '" + Path("f.lzh") + "'", Path("f.lzh")},
      // Another name of the same file: a hard link, a symbolic one, a path spelt otherwise.
      {"encode -o '" + Path("g.bin") + "' '" + Path("f.bin") + "'", Path("f.bin")},
      {"encode -o '" + Path("s.bin") + "' '" + Path("f.bin") + "'", Path("f.bin")},
      {"encode -o '" + dir + "/./" + rel + "' '" + Path("f.bin") + "'", Path("f.bin")},
      // Standard output appending to the input.
      {"decode '" + Path("f.lzh") + "' >> '" + Path("f.lzh") + "'", Path("f.lzh")},
  };
  for (const auto& c : cases) {
    Bytes before = Read(c.file);
    Outcome r = Sh("$T " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find("are the same file"), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(Read(c.file), before) << c.args;
  }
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
  // Every I/O failure names the file and gives the system's reason.
  std::filesystem::create_directory(Path("dir"));
  struct {
    std::string args;
    std::string message;
  } const cases[] = {
      {"decode '" + Path("does-not-exist") + "'",
       "cannot open " + Path("does-not-exist") + ": no such file or directory"},
      {"encode '" + Path("dir") + "' -o '" + Path("x.lzh") + "'", "cannot read " + Path("dir") + ": is a directory"},
      {"encode -o '" + Path("no-dir") + "/x.lzh' '" + Path("in.bin") + "'",
       "cannot create " + Path("no-dir") + "/x.lzh: no such file or directory"},
  };
  for (const auto& c : cases) {
    Outcome r = Sh("$T " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST(Hclzh, Misuse) {
  for (const char* args :
       {"", "squeeze", "encode -o", "decode a b", "encode --fast x", "encode -o a -o b x", "decode -o '' x"}) {
    Outcome r = Sh("$T " + std::string(args) + " < /dev/null > /dev/null");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << args;
  }
  EXPECT_EQ(Sh("$T --help > /dev/null").status, 0);
  EXPECT_EQ(Sh("$T --version > /dev/null").status, 0);
}

}  // namespace
