// The ordinary paths against the vendor server, over content that each test writes into its folder.
#include <gtest/gtest.h>

#include <string>

#include "net/download_win.h"
#include "net/inet_handle_win.h"
#include "net/memory_sink_win.h"
#include "net/tests/test_servers_win.h"

namespace RezIru {
namespace {

using namespace testing_servers;

// The clean file is stored and requested under this name; Downloads widens its 32 characters into
// the request path.
constexpr char kMd5Name[] = "0123456789abcdef0123456789abcdef";

std::string LookupRecord() {
  std::string json = "[\"iexplore.exe\"";
  for (int i = 0; i < 60; ++i) {
    // 60 near-identical strings with suffixes 18000 to 18059 make the record repetitive.
    // SendsTheRecordCompressed relies on this when it expects the gzip to be smaller.
    json += ",\"default.xp.chs.sp3.gdr>8.0.6001." + std::to_string(18000 + i) + ">0123456789abcdef0123456789abcdef\"";
  }
  return json + "]";
}

// Bytes that do not compress, so the server sends them plain even when gzip is allowed.
std::string Incompressible(size_t length) {
  std::string bytes(length, '\0');
  unsigned state = 12345;
  for (char& c : bytes) {
    // A linear congruential step from a fixed seed, so the bytes are the same on every run; each
    // byte is the state's top 8 bits.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

class VendorServer : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(0, VendorPort()) << "run through tests/http/with-servers";
    ASSERT_TRUE(WriteFileBytes(VendorContentPath("file/wfile/sys3_info/iexplore.exe.json"), record_));
    ASSERT_TRUE(WriteFileBytes(VendorContentPath("file/wfile/sys3_info/withdrawn.exe.json"), record_));
    // The .forbidden file names withdrawn.exe.json. The Downloads row for that name expects a
    // different result from the one for a missing file.
    ASSERT_TRUE(WriteFileBytes(VendorContentPath("file/wfile/sys3_info/.forbidden"), "withdrawn.exe.json\n"));
    ASSERT_TRUE(WriteFileBytes(VendorContentPath(std::string("file/wfile/sys3_common/") + kMd5Name), clean_));
  }

  const std::string record_ = LookupRecord();
  // 300 KiB, large enough to need many reads.
  const std::string clean_ = Incompressible(300 * 1024);
  ScratchFolder scratch_;
};

TEST_F(VendorServer, Downloads) {
  const std::wstring cleanPath = L"/wfile/sys3_common/" + std::wstring(kMd5Name, kMd5Name + 32);
  struct Row {
    std::wstring path;
    HRESULT result;
    const std::string* content;  // null: untouched (memory) or empty (file)
  };
  // The upper-case row expects the server to match the file name without regard to case.
  const Row rows[] = {
      {L"/wfile/sys3_info/iexplore.exe.json", S_OK, &record_},
      {L"/wfile/sys3_info/IEXPLORE.EXE.json", S_OK, &record_},
      {cleanPath, S_OK, &clean_},
      {L"/wfile/sys3_info/missing.exe.json", static_cast<HRESULT>(0xA0020194), nullptr},
      {L"/wfile/sys3_info/withdrawn.exe.json", static_cast<HRESULT>(0xA0020193), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path.begin(), row.path.end()));
    // The sentinel shows that a failed memory download leaves the body untouched.
    std::string body = "untouched";
    EXPECT_EQ(row.result, DownloadUrlToMemory(VendorUrl(row.path).c_str(), &body));
    EXPECT_TRUE(body == (row.content ? *row.content : "untouched")) << body.size() << " bytes";

    // The same file serves every row. On failure it must still exist and be empty, because
    // ReadFileBytes is asserted to succeed.
    const std::wstring file = scratch_.Path(L"download.bin");
    EXPECT_EQ(row.result, DownloadUrlToFile(VendorUrl(row.path).c_str(), file.c_str()));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, &bytes));
    EXPECT_TRUE(bytes == (row.content ? *row.content : "")) << bytes.size() << " bytes";
  }
}

// The record above arrives compressed when asked for gzip: the memory download above inflated it.
TEST_F(VendorServer, SendsTheRecordCompressed) {
  CInetSession session;
  session.Attach(OpenInternetSession());
  ASSERT_TRUE(session.Handle());
  CInetHttpDownloadMemory sink;
  // The sink keeps the raw bytes as they arrived, so the gzip stream itself can be checked against
  // the record's length.
  EXPECT_EQ(S_OK, session.ConnectAndGet(L"127.0.0.1", VendorPort(), L"/wfile/sys3_info/iexplore.exe.json", &sink, TRUE));
  ASSERT_GT(sink.Position(), 0);
  std::string received(sink.Data(), static_cast<size_t>(sink.Position()));
  EXPECT_TRUE(LooksGzipped(received));
  EXPECT_LT(received.size(), record_.size());
}

}  // namespace
}  // namespace RezIru
