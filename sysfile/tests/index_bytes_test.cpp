// A downloaded index is checked as a whole before any look-up: what is refused, and what is read past.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysfile/index_file.h"

namespace sysfile {
namespace {

using RezIru::Md5Digest;

Md5Digest Key(uint8_t first, uint8_t last) {
  Md5Digest digest;
  digest.fill(0x90);  // never text, so only the order decides
  digest[0] = first;
  digest[15] = last;
  return digest;
}

// Records in the order given (WriteIndex would sort them).
std::string Records(const std::vector<Md5Digest>& keys) {
  std::string bytes;
  for (const Md5Digest& key : keys) {
    bytes.append(reinterpret_cast<const char*>(key.data()), key.size());
    bytes.append(16, '\xC3');
  }
  return bytes;
}

// count records in ascending order, their keys numbered in the first two bytes.
std::string Ascending(size_t count) {
  std::vector<Md5Digest> keys;
  for (size_t i = 0; i < count; ++i) {
    Md5Digest key = Key(static_cast<uint8_t>(i >> 8), 0);
    key[1] = static_cast<uint8_t>(i);
    keys.push_back(key);
  }
  return Records(keys);
}

TEST(IndexBytes, RefusedOrAcceptedAsAWhole) {
  const std::string sorted = Records({Key(0x01, 0), Key(0x7F, 0), Key(0x80, 0), Key(0xFF, 0)});
  const std::string html =
      "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n<body><h1>Not Found</h1></body></html>\n";
  std::string htmlInside = sorted;
  htmlInside.replace(32, 32, html.substr(0, 32));
  struct Row {
    const char* what;
    std::string bytes;
    IndexBytesError expected;
  } rows[] = {
      {"sorted", sorted, IndexBytesError::kNone},
      {"one record", Records({Key(0x42, 0)}), IndexBytesError::kNone},
      // Unsigned order: 0x7F below 0x80; a signed comparison would call the next one unsorted.
      {"sorted across 0x80", Records({Key(0x7F, 0xFF), Key(0x80, 0x00)}), IndexBytesError::kNone},
      {"tail bytes ignored", sorted + std::string(31, '\x00'), IndexBytesError::kNone},
      {"unsorted", Records({Key(0x01, 0), Key(0x80, 0), Key(0x7F, 0)}), IndexBytesError::kNotSorted},
      {"unsorted in the last byte", Records({Key(0x01, 2), Key(0x01, 1)}), IndexBytesError::kNotSorted},
      {"duplicate keys", Records({Key(0x01, 0), Key(0x05, 0), Key(0x05, 0)}), IndexBytesError::kNotSorted},
      {"empty", "", IndexBytesError::kEmpty},
      {"truncated below one record", sorted.substr(0, 31), IndexBytesError::kEmpty},
      {"an HTML page", html, IndexBytesError::kText},
      {"a page's bytes among records", htmlInside, IndexBytesError::kText},
      {"the largest size", Ascending(kMaxIndexBytes / 32), IndexBytesError::kNone},
      {"over 1 MiB", Ascending(kMaxIndexBytes / 32) + "x", IndexBytesError::kTooLarge},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.expected, CheckIndexBytes(row.bytes.data(), row.bytes.size())) << row.what;
  }
  EXPECT_EQ(IndexBytesError::kEmpty, CheckIndexBytes(nullptr, 0));
}

TEST(IndexBytes, AcceptedIndexIsWhatTheWriterWrites) {
  std::vector<IndexRecord> records;
  for (const wchar_t* path : {L"\\systemroot\\system32\\dsound.dll", L"\\systemroot\\explorer.exe",
                              L"\\systemroot\\system32\\drivers\\netbios.sys", L"\\systemroot\\system32\\msiexec.exe "}) {
    records.push_back({IndexPathKey(path), Key(0xAB, 0xCD)});
  }
  std::string bytes;
  ASSERT_TRUE(WriteIndex(records, &bytes));
  EXPECT_EQ(IndexBytesError::kNone, CheckIndexBytes(bytes.data(), bytes.size()));
  // A record dropped from the middle keeps the order; swapped records lose it.
  std::string swapped = bytes.substr(32, 32) + bytes.substr(0, 32) + bytes.substr(64);
  EXPECT_EQ(IndexBytesError::kNotSorted, CheckIndexBytes(swapped.data(), swapped.size()));
  std::string dropped = bytes.substr(0, 32) + bytes.substr(64);
  EXPECT_EQ(IndexBytesError::kNone, CheckIndexBytes(dropped.data(), dropped.size()));
}

}  // namespace
}  // namespace sysfile
