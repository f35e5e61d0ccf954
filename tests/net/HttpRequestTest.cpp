// Request heads as they go on the wire, whatever the settings put into them.

#include <gtest/gtest.h>

#include "net/Http.h"

namespace portvue::net {
namespace {

TEST(HttpRequest, ControlCharactersNeverSplitALine) {
    const struct {
        QByteArray line;
        QList<QByteArray> headers;
        QByteArray expected;
    } cases[] = {
        {"GET /video.mjpg HTTP/1.1",
         {"Host: 10.0.0.5"},
         "GET /video.mjpg HTTP/1.1\r\nHost: 10.0.0.5\r\n\r\n"},
        // A stream path with a line break: the request stays one request with one Host header.
        {"GET /video.mjpg\r\nX-Injected: 1 HTTP/1.1",
         {"Host: 10.0.0.5"},
         "GET /video.mjpg%0D%0AX-Injected: 1 HTTP/1.1\r\nHost: 10.0.0.5\r\n\r\n"},
        {QByteArray("GET /a\x00\x7f\tb HTTP/1.1", 19), {}, "GET /a%00%7F%09b HTTP/1.1\r\n\r\n"},
        {"GET / HTTP/1.1",
         {"Host: cam\r\nEvil: yes", "X-Tab:\ta"},
         "GET / HTTP/1.1\r\nHost: camEvil: yes\r\nX-Tab:\ta\r\n\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildRequest(c.line, c.headers), c.expected) << c.line.toStdString();
}

}  // namespace
}  // namespace portvue::net
