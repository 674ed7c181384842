/*
 * Table-tests ParseRequestTarget, which splits a request target into decoded path segments and a
 * raw query string. It returns a TargetError naming the rule a refused target breaks. Segments and
 * query are compared only for rows expected to succeed.
 */
#include "server/request_target.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaro::vendor {
namespace {

using ::testing::ElementsAreArray;

// One case: the raw target and the expected error, plus the expected segments and query for a
// success.
struct TargetRow {
    const char* raw;
    TargetError error;
    std::vector<std::string> segments;
    const char* query;
};

TEST(RequestTarget, SplitsDecodesAndRefusesTraversalForms)
{
    // The query starts at the first '?' and keeps any later '?', and '#' stays inside its segment.
    // %2F splits a segment after decoding, so "..%2f" is caught as a dot segment, while '+' stays
    // literal. An absolute URL yields its path, and one with no path before its '?' is refused.
    const TargetRow rows[] = {
        {"/wfile/common/cf.xml", TargetError::None, {"wfile", "common", "cf.xml"}, ""},
        // An unknown game version yields two slashes in a row; they count as one.
        {"/wfile/common//cf.xml", TargetError::None, {"wfile", "common", "cf.xml"}, ""},
        {"/zt/ztmfsd.html?fr=vlkill", TargetError::None, {"zt", "ztmfsd.html"}, "fr=vlkill"},
        {"/killerfix.htm?name=T&path=a?b?c", TargetError::None, {"killerfix.htm"}, "name=T&path=a?b?c"},
        {"/a%20b/c+d", TargetError::None, {"a b", "c+d"}, ""},
        {"/a%2Fb", TargetError::None, {"a", "b"}, ""},
        {"/x#y", TargetError::None, {"x#y"}, ""},
        {"/", TargetError::None, {}, ""},
        {"http://example.invalid/killer/Tessaro.exe", TargetError::None, {"killer", "Tessaro.exe"}, ""},
        {"HTTP://example.invalid", TargetError::None, {}, ""},
        {"/..", TargetError::DotSegment, {}, ""},
        {"/wfile/../../etc/passwd", TargetError::DotSegment, {}, ""},
        {"/%2e%2e/secret", TargetError::DotSegment, {}, ""},
        {"/%2E%2e/secret", TargetError::DotSegment, {}, ""},
        {"/wfile/..%2fsecret", TargetError::DotSegment, {}, ""},
        {"/./x", TargetError::DotSegment, {}, ""},
        {"/wfile/..\\secret", TargetError::Backslash, {}, ""},
        {"/wfile/%5c..%5csecret", TargetError::Backslash, {}, ""},
        {"/secret%00.json", TargetError::NulByte, {}, ""},
        {"/bad%zzescape", TargetError::BadEscape, {}, ""},
        {"/cut%4", TargetError::BadEscape, {}, ""},
        {"/cut%", TargetError::BadEscape, {}, ""},
        {"secret", TargetError::NotAPath, {}, ""},
        {"C:/secret", TargetError::NotAPath, {}, ""},
        {"\\secret", TargetError::NotAPath, {}, ""},
        {"*", TargetError::NotAPath, {}, ""},
        {"", TargetError::NotAPath, {}, ""},
        {"http://host?x", TargetError::NotAPath, {}, ""},
    };
    for (const TargetRow& row : rows) {
        RequestTarget target;
        EXPECT_EQ(ParseRequestTarget(row.raw, target), row.error) << row.raw;
        if (row.error == TargetError::None) {
            EXPECT_THAT(target.segments, ElementsAreArray(row.segments)) << row.raw;
            EXPECT_EQ(target.query, row.query) << row.raw;
        }
    }
}

TEST(RequestTarget, RawNulByteIsRefused)
{
    RequestTarget target;
    // The explicit length keeps the NUL inside the view; a plain C string literal would end at it.
    EXPECT_EQ(ParseRequestTarget(std::string_view("/a\0b", 4), target), TargetError::NulByte);
}

} // namespace
} // namespace tessaro::vendor
