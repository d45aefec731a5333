// The first local file of a dropped text/uri-list.
#include <gtest/gtest.h>

#include <cstring>

#include "x11editor/uri_list.h"

namespace {

// Runs firstFilePath over a table of lists and expected paths. Comments and other schemes are
// skipped, percent escapes are decoded, a cut-off escape such as %2 stays as written, and an entry
// with an escaped NUL gives way to the next.
TEST(UriList, FirstLocalFileDecoded) {
    struct Case {
        const char* list;
        const char* path;
    } cases[] = {
        {"file:///tmp/a.txt\r\n", "/tmp/a.txt"},
        {"file:///tmp/a.txt", "/tmp/a.txt"},
        {"# comment\r\nfile:///home/me/My%20Sounds/b%2Bc.txt\r\nfile:///x\r\n", "/home/me/My Sounds/b+c.txt"},
        {"file://localhost/srv/c.txt\n", "/srv/c.txt"},
        {"file:/d.txt\r\n", "/d.txt"},
        {"FILE:///E.TXT\r\n", "/E.TXT"},
        {"https://example.invalid/f.txt\r\nfile:///g.txt\r\n", "/g.txt"},
        {"file:///broken%2", "/broken%2"},
        {"file:///nul%00byte\r\nfile:///ok\r\n", "/ok"},
        {"https://example.invalid/only.txt\r\n", ""},
        {"", ""},
        {"file://host-without-path", ""},
    };
    // The list is printed on failure because all cases share this line.
    for (const Case& c : cases) EXPECT_EQ(fennomar::firstFilePath(c.list, std::strlen(c.list)), c.path) << c.list;
}

}  // namespace
