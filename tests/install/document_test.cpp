// The document copy's reads and writes as the file layer sees them: the calls
// to _lread and _lwrite are wrapped at link time (see CMakeLists.txt), so the
// test sees each chunk and can make one read fail.
#include <gtest/gtest.h>

#include "document_linknames.h"
#include "scenario.h"
#include "win16/kernel.h"

// The platform's own calls, and the wrappers that the linker puts in their place.
UINT RealLread(HFILE hf, void* buffer, UINT cb) __asm__("__real_" HC_LINKNAME__lread);
UINT RealLwrite(HFILE hf, const void* buffer, UINT cb) __asm__("__real_" HC_LINKNAME__lwrite);
UINT WrapLread(HFILE hf, void* buffer, UINT cb) __asm__("__wrap_" HC_LINKNAME__lread);
UINT WrapLwrite(HFILE hf, const void* buffer, UINT cb) __asm__("__wrap_" HC_LINKNAME__lwrite);

namespace {

struct Call {
  UINT wanted;
  UINT result;
};
std::vector<Call> reads, writes;
size_t failReadAt = 0;  // 1-based; 0: never

}  // namespace

UINT WrapLread(HFILE hf, void* buffer, UINT cb) {
  UINT result = reads.size() + 1 == failReadAt ? UINT(HFILE_ERROR) : RealLread(hf, buffer, cb);
  reads.push_back({cb, result});
  return result;
}

UINT WrapLwrite(HFILE hf, const void* buffer, UINT cb) {
  UINT result = RealLwrite(hf, buffer, cb);
  writes.push_back({cb, result});
  return result;
}

namespace {

TEST(DocumentCopy, ChunksOfAnInstallerOf201128Bytes) {
  reads.clear();
  writes.clear();
  failReadAt = 0;
  scenario::Config config;
  config.documentBytes = 101288;
  scenario::Result r = scenario::Run("document_chunks", config);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // 24 skipped reads of 4,048 bytes and the cut one of 2,688 end at 99,840.
  ASSERT_GE(reads.size(), 25u + 27u);
  for (size_t i = 0; i < 24; i++) EXPECT_EQ(reads[i].wanted, 4048u) << i;
  EXPECT_EQ(reads[24].wanted, 2688u);
  EXPECT_EQ(reads[24].result, 2688u);
  // Then the document: 25 chunks of 4,048, one of 88, and the end of the file.
  for (size_t i = 25; i < 52; i++) EXPECT_EQ(reads[i].wanted, 4048u) << i;
  EXPECT_EQ(reads[50].result, 88u);
  EXPECT_EQ(reads[51].result, 0u);
  ASSERT_EQ(writes.size(), 26u);
  for (size_t i = 0; i < 25; i++) EXPECT_EQ(writes[i].wanted, 4048u);
  EXPECT_EQ(writes[25].wanted, 88u);
  EXPECT_EQ(r.Executed().size(), 1u);
}

TEST(DocumentCopy, AReadErrorIsAFailedCopy) {
  reads.clear();
  writes.clear();
  failReadAt = 25 + 5;  // the fifth read of the document
  scenario::Config config;
  config.documentBytes = 101288;
  scenario::Result r = scenario::Run("document_read_error", config);
  failReadAt = 0;
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // Not taken for the end of the file: no viewer start on a cut document,
  // the report instead; what was copied stays.
  EXPECT_EQ(r.Executed(), std::vector<std::string>{});
  EXPECT_EQ(r.Boxes(), std::vector<int>{10});
  EXPECT_EQ(r.Read("C:\\DOWNLOAD\\INSTALL.HCV").size(), 4u * 4048u);
}

}  // namespace
