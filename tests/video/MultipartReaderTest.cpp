// The multipart reader: boundary forms, parts with and without Content-Length, the CR LF kept before a
// boundary, CR removal in header lines, the 512000 limit, and the same parts whatever way the bytes
// are cut into reads (also below a chunked transfer coding).

#include <gtest/gtest.h>

#include "net/Http.h"
#include "video/MultipartReader.h"

using portvue::video::boundaryFromContentType;
using portvue::video::MultipartReader;

namespace {

struct BoundaryCase {
    const char* line;
    std::optional<QByteArray> boundary;
};
class BoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(BoundaryTest, FromContentTypeLine) {
    EXPECT_EQ(boundaryFromContentType(GetParam().line), GetParam().boundary) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BoundaryTest,
    ::testing::Values(
        BoundaryCase{"Content-Type: multipart/x-mixed-replace; boundary=myboundary",
                     QByteArray("--myboundary")},
        BoundaryCase{"Content-Type: multipart/x-mixed-replace;boundary=--myboundary",
                     QByteArray("--myboundary")},
        BoundaryCase{"Content-Type: multipart/x-mixed-replace; boundary=\"myboundary\"",
                     QByteArray("--myboundary")},
        BoundaryCase{"content-type: multipart/x-mixed-replace;boundary=ffmpeg", QByteArray("--ffmpeg")},
        // Blanks are not trimmed.
        BoundaryCase{"Content-Type: multipart/x-mixed-replace; boundary= b", QByteArray("-- b")},
        BoundaryCase{"Content-Type: multipart/x-mixed-replace", std::nullopt},
        BoundaryCase{"Content-Type: Multipart/X-Mixed-Replace; boundary=x", std::nullopt},
        BoundaryCase{"Content-Type: text/html; charset=utf-8", std::nullopt}));

struct Collected {
    std::vector<QByteArray> bodies;
    std::vector<QByteArray> lines;
};

MultipartReader::Events collect(Collected& c) {
    return {[&c](const QByteArray& l) { c.lines.push_back(l); },
            [&c](const QByteArray& b) { c.bodies.push_back(b); }};
}

QByteArray jpegLike(int n, char fill) {
    // Binary payload with CR, LF and partial boundary text inside.
    QByteArray b(n, fill);
    b.replace(0, 2, "\xFF\xD8");
    if (n > 20) b.replace(5, 9, "\r\n--myb\r\n");
    b.replace(n - 2, 2, "\xFF\xD9");
    return b;
}

QByteArray stream(bool withLength, const QList<QByteArray>& frames) {
    QByteArray s = "preamble text\r\n";
    for (const QByteArray& f : frames) {
        s += "--myboundary\r\nContent-Type: image/jpeg\r\n";
        if (withLength) s += "Content-Length: " + QByteArray::number(f.size()) + "\r\n";
        s += "\r\n" + f + "\r\n";
    }
    return s + "--myboundary\r\n";
}

TEST(MultipartReaderTest, CountedPartsAreExactlyTheirLength) {
    const QList<QByteArray> frames = {jpegLike(100, 'a'), jpegLike(50, 'b')};
    Collected c;
    MultipartReader r("--myboundary", collect(c));
    ASSERT_TRUE(r.feed(stream(true, frames)));
    ASSERT_EQ(c.bodies.size(), 2u);
    EXPECT_EQ(c.bodies[0], frames[0]);
    EXPECT_EQ(c.bodies[1], frames[1]);
}

TEST(MultipartReaderTest, PartsWithoutLengthKeepTheCrLfBeforeTheBoundary) {
    const QList<QByteArray> frames = {jpegLike(100, 'a'), jpegLike(50, 'b')};
    Collected c;
    MultipartReader r("--myboundary", collect(c));
    ASSERT_TRUE(r.feed(stream(false, frames)));
    ASSERT_EQ(c.bodies.size(), 2u);
    EXPECT_EQ(c.bodies[0], frames[0] + "\r\n");
    EXPECT_EQ(c.bodies[1], frames[1] + "\r\n");
}

TEST(MultipartReaderTest, EverySplitPointGivesTheSameParts) {
    for (bool withLength : {true, false}) {
        const QByteArray wire = stream(withLength, {jpegLike(40, 'x'), jpegLike(30, 'y'), jpegLike(25, 'z')});
        Collected whole;
        MultipartReader(QByteArray("--myboundary"), collect(whole)).feed(wire);
        ASSERT_EQ(whole.bodies.size(), 3u);
        for (qsizetype a = 0; a < wire.size(); a += 3) {
            Collected c;
            MultipartReader r("--myboundary", collect(c));
            // Three reads: [0,a), [a,a+7), rest.
            r.feed(QByteArrayView(wire).first(a));
            const qsizetype b = std::min(wire.size(), a + 7);
            r.feed(QByteArrayView(wire).sliced(a, b - a));
            r.feed(QByteArrayView(wire).sliced(b));
            EXPECT_EQ(c.bodies, whole.bodies) << "split at " << a << " withLength " << withLength;
            EXPECT_EQ(c.lines, whole.lines) << "split at " << a;
        }
    }
}

// Some servers start a connection with the part header of an earlier frame: the announced length is
// off by some bytes. The body must still be exactly the picture: never the next part's delimiter,
// never a picture cut in two, and the part after it is not lost.
TEST(MultipartReaderTest, WrongContentLengthIsCutAgainAtTheBoundary) {
    const QByteArray first = jpegLike(300, 'a'), second = jpegLike(120, 'b');
    for (int off : {-47, -2, -1, 1, 2, 41, 47, -298}) {
        QByteArray wire = "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                          QByteArray::number(first.size() + off) + "\r\n\r\n" + first + "\r\n";
        wire += "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                QByteArray::number(second.size()) + "\r\n\r\n" + second + "\r\n--myboundary\r\n";
        Collected whole;
        MultipartReader r("--myboundary", collect(whole));
        ASSERT_TRUE(r.feed(wire)) << off;
        ASSERT_EQ(whole.bodies.size(), 2u) << off;
        EXPECT_EQ(whole.bodies[0], first) << off;
        EXPECT_EQ(whole.bodies[1], second) << off;
        // One or two bytes too many are the line end after the end marker: no second look needed.
        EXPECT_EQ(r.recutParts(), off == 1 || off == 2 ? 0u : 1u) << off;
        for (qsizetype a = 0; a < wire.size(); a += 7) {
            Collected c;
            MultipartReader split("--myboundary", collect(c));
            split.feed(QByteArrayView(wire).first(a));
            split.feed(QByteArrayView(wire).sliced(a, std::min<qsizetype>(5, wire.size() - a)));
            split.feed(QByteArrayView(wire).sliced(std::min(wire.size(), a + 5)));
            EXPECT_EQ(c.bodies, whole.bodies) << "off " << off << " split at " << a;
        }
    }
}

TEST(MultipartReaderTest, CountedBodiesThatNeedNoSecondLook) {
    struct Case {
        const char* what;
        QByteArray body;
        QByteArray after;  // what the server sends after the counted bytes
    };
    const Case cases[] = {
        // A whole picture is handed on at once, whatever follows (no waiting for the next part).
        {"ends in the end marker", jpegLike(80, 'p'), "\r\n"},
        // Not a picture at all: as announced; it fails where it is decoded.
        {"no start marker", "this is not a JPEG", "\r\n"},
        // A picture without end marker, followed by its boundary: as announced.
        {"truncated picture before the boundary", jpegLike(80, 'p').chopped(2), "\r\n--myboundary\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Collected got;
        MultipartReader r("--myboundary", collect(got));
        r.reset("--myboundary", false);
        ASSERT_TRUE(r.feed("Content-Type: image/jpeg\r\nContent-Length: " +
                           QByteArray::number(c.body.size()) + "\r\n\r\n" + c.body + c.after));
        ASSERT_EQ(got.bodies.size(), 1u);
        EXPECT_EQ(got.bodies[0], c.body);
        EXPECT_EQ(r.recutParts(), 0u);
    }
    // A line end the server counted after the end marker is not kept.
    Collected got;
    MultipartReader r("--myboundary", collect(got));
    r.reset("--myboundary", false);
    ASSERT_TRUE(
        r.feed("Content-Type: image/jpeg\r\nContent-Length: 82\r\n\r\n" + jpegLike(80, 'p') + "\r\n"));
    ASSERT_EQ(got.bodies.size(), 1u);
    EXPECT_EQ(got.bodies[0], jpegLike(80, 'p'));
}

TEST(MultipartReaderTest, HeaderRulesCrRemovalCaseAndBadLength) {
    Collected c;
    MultipartReader r("--b", collect(c));
    // Lines end in LF alone here, CRs anywhere are removed, names ignore case, the length value has
    // trailing junk stripped, and an unreadable length keeps the previous value.
    const QByteArray wire =
        "--b\ncontent-TYPE: image/jpeg;q=1\r\nCONTENT-LENGTH: 4 bytes\r\nContent-Length: x\r\n"
        "\r\r\nABCD--b\nContent-Type: text/plain\n\nnot a frame\n";
    ASSERT_TRUE(r.feed(wire));
    ASSERT_EQ(c.bodies.size(), 1u);
    EXPECT_EQ(c.bodies[0], "ABCD");
    // After the body, length and type are forgotten: the text/plain part is not read as a frame.
    EXPECT_EQ(r.contentLength(), 0);
    EXPECT_EQ(r.contentType(), "text/plain");
    EXPECT_NE(std::find(c.lines.begin(), c.lines.end(), QByteArray("not a frame")), c.lines.end());
}

TEST(MultipartReaderTest, LimitsOfLinesAndBodies) {
    {
        MultipartReader r("--b");
        r.reset("--b", false);
        EXPECT_FALSE(r.feed(QByteArray(MultipartReader::kMaxLength + 1, 'x')));
        EXPECT_EQ(r.error(), MultipartReader::Error::LineTooLong);
        EXPECT_EQ(r.partialSize(), MultipartReader::kMaxLength);
    }
    {
        MultipartReader r("--b");
        r.reset("--b", false);
        EXPECT_TRUE(r.feed("Content-Type: image/jpeg\r\n\r\n"));
        EXPECT_EQ(r.state(), MultipartReader::State::BoundaryBody);
        EXPECT_FALSE(r.feed(QByteArray(MultipartReader::kMaxLength + 10, 'x')));
        EXPECT_EQ(r.error(), MultipartReader::Error::BodyTooLong);
    }
    {
        // A body of exactly the limit followed by the boundary is still a frame.
        Collected c;
        MultipartReader r("--b", collect(c));
        r.reset("--b", false);
        r.feed("Content-Type: image/jpeg\r\n\r\n");
        EXPECT_TRUE(r.feed(QByteArray(MultipartReader::kMaxLength, 'x') + "--b\r\n"));
        ASSERT_EQ(c.bodies.size(), 1u);
        EXPECT_EQ(c.bodies[0].size(), MultipartReader::kMaxLength);
    }
    {
        // A hostile Content-Length is refused before anything is allocated.
        MultipartReader r("--b");
        r.reset("--b", false);
        EXPECT_FALSE(r.feed("Content-Type: image/jpeg\r\nContent-Length: 99999999999\r\n\r\n"));
        EXPECT_EQ(r.error(), MultipartReader::Error::BodyTooLong);
    }
}

TEST(MultipartReaderTest, ChunkBordersInsidePartsDoNotMatter) {
    const QList<QByteArray> frames = {jpegLike(64, 'p'), jpegLike(33, 'q')};
    for (bool withLength : {true, false}) {
        const QByteArray plain = stream(withLength, frames);
        for (int chunkSize : {1, 5, 17, 64, 1000}) {
            QByteArray chunked;
            for (qsizetype i = 0; i < plain.size(); i += chunkSize) {
                const QByteArray piece = plain.mid(i, chunkSize);
                chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            chunked += "0\r\n\r\n";
            Collected c;
            MultipartReader r("--myboundary", collect(c));
            portvue::net::ChunkedDecoder dec;
            // Feed the chunked wire in reads of 7 bytes: chunk and read borders fall anywhere.
            for (qsizetype i = 0; i < chunked.size(); i += 7) {
                QByteArray out;
                ASSERT_NE(
                    dec.feed(QByteArrayView(chunked).sliced(i, std::min<qsizetype>(7, chunked.size() - i)),
                             out),
                    portvue::net::ChunkedDecoder::Result::Error);
                ASSERT_TRUE(r.feed(out));
            }
            EXPECT_TRUE(dec.isDone());
            ASSERT_EQ(c.bodies.size(), 2u) << chunkSize;
            EXPECT_EQ(c.bodies[0].left(64), frames[0]);
            EXPECT_EQ(c.bodies[1].left(33), frames[1]);
        }
    }
}

}  // namespace
