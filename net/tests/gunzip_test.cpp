// The inflation loop against the real zlib: every way a stream can end, and the output bound.
#include "net/gunzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace RezIru {
namespace {

// Fills the entry-point table with the statically linked zlib. inflateInit2_ is the underscored
// function behind zlib's inflateInit2 macro, which also takes the version and stream size.
InflateEntryPoints LinkedZlib() {
  InflateEntryPoints zlib;
  zlib.inflateInit2Fn = &inflateInit2_;
  zlib.inflateFn = &inflate;
  zlib.inflateEndFn = &inflateEnd;
  return zlib;
}

// windowBits: 31 gzip, 15 zlib, -15 raw deflate. A dictionary makes the zlib stream ask for it.
std::string Deflate(const std::string& data, int windowBits, const std::string& dictionary = std::string()) {
  z_stream stream{};
  // Level 9, memory level 8, with windowBits choosing the container. A dictionary set on a zlib
  // stream puts its id in the header, so inflating needs it.
  EXPECT_EQ(Z_OK, deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY));
  if (!dictionary.empty()) {
    deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
  }
  // deflateBound gives the worst-case compressed size, so a single deflate call with Z_FINISH can
  // reach Z_STREAM_END. The buffer is then trimmed to total_out.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&stream, Z_FINISH));
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Text(size_t length) {
  std::string text;
  // Appends numbered lines until length is reached, then cuts to exactly length. Sizes such as
  // kMax and kMax + 1 are therefore exact, and the text still varies from line to line.
  for (size_t i = 0; text.size() < length; ++i) text += "line " + std::to_string(i) + " of the answer\n";
  text.resize(length);
  return text;
}

TEST(Gunzip, StreamOutcomes) {
  const std::string text = Text(10000);
  const std::string gz = Deflate(text, 31);
  std::string corrupt = gz;
  // Flips bits in 20 bytes starting at offset 20. That is past the 10-byte gzip header, inside the
  // compressed data.
  for (size_t i = 20; i < 40; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x55);
  std::string badCheck = gz;
  // The gzip trailer is the CRC-32 followed by the 4-byte length. Offset size - 6 lies inside the
  // CRC, so the data inflates but the check fails.
  badCheck[badCheck.size() - 6] = static_cast<char>(badCheck[badCheck.size() - 6] ^ 1);  // CRC-32 of the trailer
  // 16384 is four 4096-byte output steps. Text(kMax) must pass, while Text(kMax + 1) and the
  // 819200 zero bytes of the bomb row must stop with kTooLarge.
  const size_t kMax = 16384;

  struct Row {
    const char* name;
    std::string input;
    GunzipStatus status;
    std::string output;
  };
  // Every failing row expects "kept": Gunzip must not touch *out unless it returns kOk, so partial
  // output never escapes. "Cut before the trailer" drops only the 4-byte length field.
  const Row rows[] = {
      {"gzip", gz, GunzipStatus::kOk, text},
      {"zlib header, detected too", Deflate(text, 15), GunzipStatus::kOk, text},
      {"bytes after the end are ignored", gz + "trailing", GunzipStatus::kOk, text},
      {"output of whole 4096-byte steps", Deflate(Text(8192), 31), GunzipStatus::kOk, Text(8192)},
      {"empty body", Deflate(std::string(), 31), GunzipStatus::kOk, std::string()},
      {"exactly the bound", Deflate(Text(kMax), 31), GunzipStatus::kOk, Text(kMax)},
      {"one past the bound", Deflate(Text(kMax + 1), 31), GunzipStatus::kTooLarge, "kept"},
      {"a bomb: far past the bound", Deflate(std::string(50 * kMax, '\0'), 31), GunzipStatus::kTooLarge, "kept"},
      // Regression: inflate answers Z_BUF_ERROR forever once the input runs out; the loop must stop.
      {"cut in half", gz.substr(0, gz.size() / 2), GunzipStatus::kBadStream, "kept"},
      {"cut before the trailer", gz.substr(0, gz.size() - 4), GunzipStatus::kBadStream, "kept"},
      {"no input", std::string(), GunzipStatus::kBadStream, "kept"},
      {"damaged data", corrupt, GunzipStatus::kBadStream, "kept"},
      {"wrong check value", badCheck, GunzipStatus::kBadStream, "kept"},
      {"raw deflate, no header", Deflate(text, -15), GunzipStatus::kBadStream, "kept"},
      {"needs a preset dictionary", Deflate(text, 15, "answer"), GunzipStatus::kBadStream, "kept"},
      {"not compressed at all", text, GunzipStatus::kBadStream, "kept"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string out = "kept";
    // A fresh entry-point table is built for every row, so no state carries over from one stream
    // to the next.
    EXPECT_EQ(row.status, Gunzip(LinkedZlib(), row.input.data(), row.input.size(), kMax, &out));
    EXPECT_TRUE(row.output == out) << "expected " << row.output.size() << " bytes, got " << out.size();
  }
}

// With inflateFn null, Gunzip refuses with kBadStream before producing anything, leaving the
// output string as it was.
TEST(Gunzip, RefusesMissingEntryPoints) {
  const std::string gz = Deflate("x", 31);
  InflateEntryPoints zlib = LinkedZlib();
  zlib.inflateFn = nullptr;
  std::string out = "kept";
  EXPECT_EQ(GunzipStatus::kBadStream, Gunzip(zlib, gz.data(), gz.size(), 100, &out));
  EXPECT_EQ("kept", out);
}

}  // namespace
}  // namespace RezIru
