// Two copies of one program's code loaded at once (one per instance): the
// second copy, started while the first one's box is up, finds the first
// instance and its class, and its window runs in its own copy's procedure.
#include <dlfcn.h>

#include <filesystem>

#include "user_fixture.h"

namespace usertest {
namespace {

namespace fs = std::filesystem;

struct Copy {
  void* handle = nullptr;
  win16::WinMainProc main = nullptr;
  HWND (*mainWindow)() = nullptr;
  int (*messages)() = nullptr;
};

Copy Load(const fs::path& file) {
  Copy c;
  c.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!c.handle) return c;
  c.main = reinterpret_cast<win16::WinMainProc>(dlsym(c.handle, "CopyWinMain"));
  c.mainWindow = reinterpret_cast<HWND (*)()>(dlsym(c.handle, "CopyMainWindow"));
  c.messages = reinterpret_cast<int (*)()>(dlsym(c.handle, "CopyMessageCount"));
  return c;
}

// The same procedure in another copy: the symbol that holds the address in one
// copy, looked up in the other.
std::function<void*(void*)> RelocateTo(void* handle) {
  return [handle](void* p) -> void* {
    Dl_info info;
    if (!dladdr(p, &info) || !info.dli_sname) return p;
    void* q = dlsym(handle, info.dli_sname);
    return q ? q : p;
  };
}

TEST_F(UserTest, TwoCopiesOfAProgram) {
  fs::path built = HC_COPY_PROGRAM;
  ASSERT_TRUE(fs::exists(built)) << built;
  fs::path dir = fs::path(HC_BINARY_DIR) / "test-machines" / "TwoCopies";
  fs::create_directories(dir);
  fs::copy_file(built, dir / "copy1.so", fs::copy_options::overwrite_existing);
  fs::copy_file(built, dir / "copy2.so", fs::copy_options::overwrite_existing);
  Copy first = Load(dir / "copy1.so"), second = Load(dir / "copy2.so");
  ASSERT_TRUE(first.main && second.main) << dlerror();
  ASSERT_NE(first.main, second.main);

  win16::TaskStart start;
  start.module = "COPY";
  win16::TaskStart startSecond = start;
  startSecond.relocate = RelocateTo(second.handle);
  int16_t secondCode = -1;
  HWND firstWindow = 0;
  int firstCountBefore = 0, firstCountAfter = 0;
  win16::AddScreenObserver([&](win16::ScreenEvent e, HWND) {
    if (e != win16::ScreenEvent::MessageBox || secondCode != -1) return;
    firstWindow = first.mainWindow();
    firstCountBefore = first.messages();
    secondCode = -2;
    secondCode = win16::RunWinMain(second.main, startSecond);
    firstCountAfter = first.messages();
  });
  ASSERT_TRUE(win16::SetScript("ok; ok", nullptr));
  EXPECT_EQ(win16::RunWinMain(first.main, start), 0);
  EXPECT_EQ(secondCode, 0) << "the second copy ran to its end (1: it registered the class again)";
  EXPECT_NE(second.mainWindow(), firstWindow);
  EXPECT_GT(second.messages(), 0) << "its window ran in its own copy";
  EXPECT_EQ(firstCountAfter, firstCountBefore) << "and not in the first copy";
  EXPECT_EQ(Events("MessageBox").size(), 2u);
  dlclose(second.handle);
  dlclose(first.handle);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace usertest
