/*
 * Tests ContentTree::Resolve on temporary folders. It covers name matching without regard to case,
 * .forbidden lists that give 403, refusal of links, pipes and missing roots, and files added after
 * a folder's index was cached. Split and Lookup turn a path string into segments and a lookup
 * result into one comparable string, reading the opened file's bytes for a hit.
 */
#include "server/content_tree.h"

#include "server/tests/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

namespace tessaro::vendor {
namespace {

using test::TempDir;
using test::WriteFile;

// Splits on '/' and drops empty segments as ParseRequestTarget does, but without decoding or
// checking for dot segments.
std::vector<std::string> Split(const std::string& path)
{
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!segment.empty())
            segments.push_back(segment);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return segments;
}

// "found:<content>", "forbidden" or "not found".
std::string Lookup(const ContentTree& tree, const std::string& path)
{
    LookupResult result = tree.Resolve(Split(path));
    if (result.status == LookupStatus::Forbidden)
        return "forbidden";
    if (result.status == LookupStatus::NotFound)
        return "not found";
    // Reads st_size bytes from offset 0 through the descriptor Resolve opened; a short read
    // shortens the content and a failed read empties it.
    std::string content(static_cast<size_t>(result.info.st_size), '\0');
    ssize_t n = ::pread(result.file.get(), content.data(), content.size(), 0);
    content.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return "found:" + content;
}

// Makes a folder look long unchanged, so that its index is cached and trusted.
void Age(const std::string& path)
{
    // Sets both the access and the modification time to a fixed time long past.
    timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(path.c_str(), old), 0);
}

TEST(ContentTree, MatchesNamesWithoutRegardToCase)
{
    TempDir dir;
    WriteFile(dir.path() + "/wfile/sys3_info/iexplore.exe.json", "json");
    WriteFile(dir.path() + "/killer/Tessaro.exe", "exe");
    WriteFile(dir.path() + "/same/Name.txt", "upper");
    WriteFile(dir.path() + "/same/name.txt", "lower");
    WriteFile(dir.path() + "/site/index.html", "index");
    ContentTree tree(dir.path());

    // "Name.txt" sorts before "name.txt" because 'N' is byte 0x4E and 'n' is 0x6E, so "NAME.TXT"
    // resolves to "upper". A folder answers with its index.html, while a path through a file or
    // without the full extension is not found.
    const std::pair<const char*, const char*> rows[] = {
        {"wfile/sys3_info/iexplore.exe.json", "found:json"},
        {"WFILE/Sys3_Info/IEXPLORE.EXE.json", "found:json"},
        {"killer/tessaro.exe", "found:exe"},
        {"KILLER/TESSARO.EXE", "found:exe"},
        // Names alike but for case: the exact one wins, else the first in byte order.
        {"same/name.txt", "found:lower"},
        {"same/Name.txt", "found:upper"},
        {"same/NAME.TXT", "found:upper"},
        {"SITE", "found:index"},
        {"same", "not found"}, // a folder without index page
        {"killer/Tessaro.exe/more", "not found"},
        {"wfile/sys3_info/iexplore.exe", "not found"},
    };
    for (const auto& [path, expected] : rows)
        EXPECT_EQ(Lookup(tree, path), expected) << path;
}

TEST(ContentTree, ForbiddenListsGive403)
{
    TempDir dir;
    WriteFile(dir.path() + "/sys3_info/secret.json", "secret");
    WriteFile(dir.path() + "/sys3_info/open.json", "open");
    WriteFile(dir.path() + "/sys3_info/.forbidden", "# records withdrawn\nsecret.json\r\n  Missing.json \n\nprivate\n");
    WriteFile(dir.path() + "/sys3_info/private/deep.json", "deep");
    WriteFile(dir.path() + "/closed/.forbidden", "*\n");
    WriteFile(dir.path() + "/closed/sub/file.txt", "closed");
    ContentTree tree(dir.path());

    // In the .forbidden list, '#' lines are comments and CR and surrounding spaces are trimmed.
    // Names match without case and need not exist. A listed folder forbids everything below it,
    // and "*" forbids the whole folder.
    const std::pair<const char*, const char*> rows[] = {
        {"sys3_info/secret.json", "forbidden"},
        {"SYS3_INFO/SECRET.JSON", "forbidden"},
        {"sys3_info/missing.json", "forbidden"}, // marked, though no file exists
        {"sys3_info/private/deep.json", "forbidden"},
        {"closed/sub/file.txt", "forbidden"},
        {"sys3_info/open.json", "found:open"},
        {"sys3_info/.forbidden", "not found"}, // hidden names are never served
        {"sys3_info/unlisted.json", "not found"},
    };
    for (const auto& [path, expected] : rows)
        EXPECT_EQ(Lookup(tree, path), expected) << path;
}

TEST(ContentTree, ServesOnlyRegularFilesInsideTheFolder)
{
    TempDir outside;
    WriteFile(outside.path() + "/secret", "outside");
    TempDir dir;
    WriteFile(dir.path() + "/wfile/real.txt", "inside");
    // Both links point outside the content folder, one to a file and one to a folder; neither may
    // be followed.
    ASSERT_EQ(::symlink((outside.path() + "/secret").c_str(), (dir.path() + "/wfile/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (dir.path() + "/wfile/linkdir").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir.path() + "/wfile/pipe").c_str(), 0644), 0);
    ContentTree tree(dir.path());

    EXPECT_EQ(Lookup(tree, "wfile/real.txt"), "found:inside");
    EXPECT_EQ(Lookup(tree, "wfile/link.txt"), "not found");
    EXPECT_EQ(Lookup(tree, "wfile/linkdir/secret"), "not found");
    // A FIFO is not a regular file; opening it for reading could block, so the lookup must refuse
    // it first.
    EXPECT_EQ(Lookup(tree, "wfile/pipe"), "not found"); // and the lookup does not hang on it
    // A root that does not exist resolves nothing.
    EXPECT_EQ(Lookup(ContentTree(dir.path() + "/absent"), "wfile/real.txt"), "not found");
}

TEST(ContentTree, SeesChangesAfterEarlierLookups)
{
    TempDir dir;
    WriteFile(dir.path() + "/common/cf.xml", "v1");
    WriteFile(dir.path() + "/common/.forbidden", "x\n");
    Age(dir.path() + "/common");
    ContentTree tree(dir.path());
    // These first lookups let the tree cache the index of the aged folder.
    ASSERT_EQ(Lookup(tree, "common/CFVERSION.XML"), "not found");
    ASSERT_EQ(Lookup(tree, "common/cf.xml"), "found:v1");

    // Published later: the cached index of the folder must not hide it, nor miss a new forbidden mark.
    WriteFile(dir.path() + "/common/cfversion.xml", "list");
    // The newly written file must be found in spite of the cached index.
    EXPECT_EQ(Lookup(tree, "common/CFVERSION.XML"), "found:list");
    Age(dir.path() + "/common");
    ASSERT_EQ(Lookup(tree, "common/cf.xml"), "found:v1");
    WriteFile(dir.path() + "/common/.forbidden", "x\ncf.xml\n");
    Age(dir.path() + "/common");
    // Age put the folder time back to its old value, so the new mark has to be noticed without any
    // change in the folder's time.
    EXPECT_EQ(Lookup(tree, "common/cf.xml"), "forbidden");
}

} // namespace
} // namespace tessaro::vendor
