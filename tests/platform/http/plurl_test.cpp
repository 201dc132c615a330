// URL splitting and the file-URL containment check.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/http/plurl.h"
#include "tests/support/ytestsupport.h"

// Checks how URLs are taken apart, which ones count as web addresses, and when a file URL may name
// a file under a given folder. The splitting and containment tests go through tables of inputs,
// and the containment test first builds real folders and a symbolic link, because its answers
// depend on what is on disk. The last test goes the other way, from a path to a URL.
TEST(PlUrl, SplitsWhatIsAUrlAndRefusesTheRest)
{
    // The scheme comes back in lower case and the host keeps its capitals. A missing port becomes
    // the scheme's own, 80 for http and 21 for ftp, or 0 for file; a missing path becomes "/".
    struct Case {
        const char *url;
        int ok;
        const char *scheme, *host, *path;
        int port;
    } cases[] = {
        {"http://www.Example.com/a/b?x=1", 1, "http", "www.Example.com", "/a/b", 80},
        {"https://example.com:8443", 1, "https", "example.com", "/", 8443},
        {"HTTP://127.0.0.1:81/x", 1, "http", "127.0.0.1", "/x", 81},
        {"ftp://files.example.org/pub", 1, "ftp", "files.example.org", "/pub", 21},
        {"file:///opt/yaro/pages/a.html", 1, "file", "", "/opt/yaro/pages/a.html", 0},
        {"www.example.com/page", 0, "", "", "", 0},   // no scheme
        {"http://", 0, "", "", "", 0},
        {"", 0, "", "", "", 0},
    };
    for (const Case &c : cases) {
        plUrlParts_t p{};
        ASSERT_EQ(plUrlSplit(c.url, &p), c.ok) << c.url;
        // The parts of a refused URL are not compared, so the blanks in those rows make no demand
        // on them.
        if (!c.ok)
            continue;
        EXPECT_EQ(p.scheme, c.scheme) << c.url;
        EXPECT_EQ(p.host, c.host) << c.url;
        EXPECT_EQ(p.path, c.path) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
    }
    EXPECT_EQ(plUrlSplit(nullptr, nullptr), 0);
    EXPECT_EQ(plUrlIsWeb("HTTPS://a.b/"), 1);
    EXPECT_EQ(plUrlIsWeb("javascript:alert(1)"), 0);
    EXPECT_EQ(plUrlIsWeb("file:///etc/passwd"), 0);
}

TEST(PlUrl, FileUrlsCountOnlyInsideTheFolder)
{
    ScratchDir dir;
    dir.write("pages/welcome.html", "<p>hi</p>");
    dir.write("pages/sub/help page.html", "<p>help</p>");
    dir.write("pages2/other.html", "x");
    dir.write("secret.txt", "x");
    std::filesystem::create_symlink(dir.file("secret.txt"), dir.file("pages/link.html"));
    std::string root = dir.file("pages");
    std::string path;

    EXPECT_EQ(plUrlFileInside("file:pages/welcome.html", root, &path), 1);   // relative: program folder
    // The path handed back has its links resolved, so the expected one is made canonical too; the
    // scratch folder may itself be reached through a link.
    EXPECT_EQ(path, std::filesystem::canonical(dir.file("pages/welcome.html")).string());
    EXPECT_EQ(plUrlFileInside(("file://" + dir.file("pages/sub/help%20page.html")).c_str(), root, &path), 1);
    EXPECT_EQ(plUrlFileInside(("file://localhost" + dir.file("pages/welcome.html")).c_str(), root, nullptr), 1);
    // A ".." is no ground for refusal by itself; what counts is where the path ends up.
    EXPECT_EQ(plUrlFileInside("file:pages/sub/../welcome.html", root, nullptr), 1);

    // Together these need the check to run on the decoded and resolved path: comparing text alone
    // would let link.html through, and a bare prefix test would take pages2 for pages.
    const std::string refused[] = {
        "file://" + dir.file("secret.txt"),               // another absolute path
        "file:pages/../secret.txt",                       // through ".."
        "file:pages/%2e%2e/secret.txt",                   // the same, encoded
        "file:pages/link.html",                           // a link leading out
        "file:pages2/other.html",                         // a folder that only shares the prefix
        "file:pages/missing.html",                        // does not exist
        "file:pages",                                     // the folder itself
        "file://otherhost" + dir.file("pages/welcome.html"),
        "file:pages/welcome.html%00.txt",
        "http://example.com/pages/welcome.html",
    };
    for (const std::string &url : refused)
        EXPECT_EQ(plUrlFileInside(url.c_str(), root, nullptr), 0) << url;
}

TEST(PlUrl, FileUrlOfANameEncodesWhatNeedsIt)
{
    // A bare # would begin a fragment and cut the path short, so it becomes %23; the slashes stay
    // as they are.
    EXPECT_EQ(plUrlFromFile("/opt/yaro/pages/a b#c.html"), "file:///opt/yaro/pages/a%20b%23c.html");
}
