/*
 * Checks how download URLs are built and escaped, and how a listen address is split into host and
 * port and classed as loopback or wildcard.
 */
#include "server/FileUrl.h"
#include "server/ListenAddress.h"

#include <gtest/gtest.h>

namespace obl::server {
namespace {

TEST(FileUrl, EncodesNamesAndJoinsUnderTheBase) {
    // The base's three trailing slashes collapse into a single separator.
    EXPECT_EQ(FileUrl::For("https://cdn.example/videos///", "schule", "Film 01 (neu).mp4"),
              "https://cdn.example/videos/schule/Film%2001%20%28neu%29.mp4");
    // Escaping works on UTF-8 bytes, so ü gives two escapes, %C3%BC. A literal % has to become
    // %25, or a client would read it as the start of an escape.
    EXPECT_EQ(FileUrl::PercentEncode("Schü%l+er#?.mp4"), "Sch%C3%BC%25l%2Ber%23%3F.mp4");
    EXPECT_EQ(FileUrl::PercentEncode("a-b_c.d~e"), "a-b_c.d~e");
}

TEST(ListenAddress, ParsesHostsAndTellsLoopback) {
    auto v4 = ListenAddress::Parse("127.0.0.1:8080");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->host, "127.0.0.1");
    EXPECT_EQ(v4->port, 8080);
    EXPECT_TRUE(v4->IsLoopback());

    // Brackets are stripped from the host and put back by UrlHost(), since a URL needs them to
    // tell the address's colons from the port's.
    auto v6 = ListenAddress::Parse("[::1]:0");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_TRUE(v6->IsLoopback());
    EXPECT_EQ(v6->UrlHost(), "[::1]");

    for (const char* open : {"0.0.0.0:443", "[::]:443", "192.168.1.4:8080", "example.org:80"}) {
        auto address = ListenAddress::Parse(open);
        ASSERT_TRUE(address) << open;
        EXPECT_FALSE(address->IsLoopback()) << open;
    }
    EXPECT_TRUE(ListenAddress::Parse("0.0.0.0:443")->IsWildcard());
    EXPECT_TRUE(ListenAddress::Parse("127.5.6.7:1")->IsLoopback());
    EXPECT_TRUE(ListenAddress::Parse("localhost:1")->IsLoopback());

    // 70000 is above the largest port, 65535, and an IPv6 address without brackets leaves the
    // start of the port unclear.
    for (const char* bad : {"8080", ":8080", "host:", "host:70000", "host:-1", "::1:8080", "[::1:80"}) {
        EXPECT_FALSE(ListenAddress::Parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace obl::server
