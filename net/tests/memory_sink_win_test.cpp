// The memory sink's bounds: everything it is asked comes from a server's Content-Length and body.
#include "net/memory_sink_win.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "net/http_result_win.h"

namespace RezIru {
namespace {

TEST(MemorySink, SetSizeBounds) {
  struct Row {
    int32_t size;
    HRESULT result;
  };
  const Row rows[] = {
      {1, S_OK},
      {kMaxMemoryBodyLength, S_OK},
      {0, E_INVALIDARG},
      {-1, E_INVALIDARG},
      {INT32_MIN, E_INVALIDARG},  // an announced 2 GiB, read as a signed size
      // Refused before anything is freed or allocated: the old buffer stays.
      {kMaxMemoryBodyLength + 1, E_OUTOFMEMORY},
      {INT32_MAX, E_OUTOFMEMORY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    CInetHttpDownloadMemory sink;
    ASSERT_EQ(S_OK, sink.SetSize(10));
    ASSERT_EQ(S_OK, sink.Write("0123456789", 10));
    const char* old = sink.Data();
    EXPECT_EQ(row.result, sink.SetSize(row.size));
    if (row.result == S_OK) {
      EXPECT_EQ(row.size, sink.Size());
      EXPECT_EQ(0, sink.Position());
    } else {
      EXPECT_EQ(old, sink.Data());
      EXPECT_EQ(10, sink.Size());
      EXPECT_EQ(10, sink.Position());
      EXPECT_EQ("0123456789", std::string(sink.Data(), 10));
    }
  }
}

// Each row starts from a 100-byte buffer filled with 'a', positioned at 40.
TEST(MemorySink, SeekAndWriteBounds) {
  enum Op { kSeekBegin, kSeekCurrent, kSeekEnd, kSeekOther, kWrite };
  struct Row {
    const char* name;
    Op op;
    int32_t value;  // the offset, or the count of 'x' bytes written
    HRESULT result;
    int32_t position;
  };
  const Row rows[] = {
      {"seek to the last byte", kSeekBegin, 99, S_OK, 99},
      {"seek to the start", kSeekBegin, 0, S_OK, 0},
      {"seek to the size", kSeekBegin, 100, E_INVALIDARG, 40},
      {"seek below 0", kSeekBegin, -1, E_INVALIDARG, 40},
      {"seek forward to the last byte", kSeekCurrent, 59, S_OK, 99},
      {"seek forward to the size", kSeekCurrent, 60, E_INVALIDARG, 40},
      {"seek back to the start", kSeekCurrent, -40, S_OK, 0},
      {"seek back below 0", kSeekCurrent, -41, E_INVALIDARG, 40},
      // Regression: 40 + INT32_MAX wraps to a negative position in 32-bit arithmetic.
      {"seek forward by the largest offset", kSeekCurrent, INT32_MAX, E_INVALIDARG, 40},
      {"seek from the end", kSeekEnd, -1, E_INVALIDARG, 40},
      {"seek from an unknown origin", kSeekOther, 0, E_INVALIDARG, 40},
      {"write up to the end", kWrite, 60, S_OK, 100},
      {"write nothing", kWrite, 0, S_OK, 40},
      {"write one past the end", kWrite, 61, E_INVALIDARG, 40},
      {"write a negative count", kWrite, -1, E_INVALIDARG, 40},
      // Regression: 40 + INT32_MAX wraps negative and would pass a 32-bit end check.
      {"write the largest count", kWrite, INT32_MAX, E_INVALIDARG, 40},
  };
  const std::string data(100, 'x');
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CInetHttpDownloadMemory sink;
    ASSERT_EQ(S_OK, sink.SetSize(100));
    ASSERT_EQ(S_OK, sink.Write(std::string(100, 'a').data(), 100));
    ASSERT_EQ(S_OK, sink.Seek(40, 0));
    HRESULT hr = E_UNEXPECTED;
    switch (row.op) {
      case kSeekBegin: hr = sink.Seek(row.value, 0); break;
      case kSeekCurrent: hr = sink.Seek(row.value, 1); break;
      case kSeekEnd: hr = sink.Seek(row.value, 2); break;
      case kSeekOther: hr = sink.Seek(row.value, 3); break;
      case kWrite: hr = sink.Write(data.data(), row.value); break;
    }
    EXPECT_EQ(row.result, hr);
    EXPECT_EQ(row.position, sink.Position());
    std::string expected(100, 'a');
    if (row.op == kWrite && row.result == S_OK) expected.replace(40, static_cast<size_t>(row.value), row.value, 'x');
    EXPECT_EQ(expected, std::string(sink.Data(), 100));
  }
}

TEST(MemorySink, WithoutBuffer) {
  CInetHttpDownloadMemory sink;
  EXPECT_EQ(-1, sink.Position());
  EXPECT_EQ(E_FAIL, sink.Write("x", 1));
  EXPECT_EQ(E_INVALIDARG, sink.Seek(0, 0));
}

}  // namespace
}  // namespace RezIru
