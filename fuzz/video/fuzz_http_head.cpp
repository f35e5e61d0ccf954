// Response heads from a hostile server: the status-line and header parsers, the incremental head
// parser fed in pieces (with small limits, so they are reached), the Content-Type rule, and Digest
// challenge parsing of every header value.

#include <cstdint>
#include <cstdlib>

#include "net/Http.h"
#include "net/HttpAuth.h"
#include "video/MultipartReader.h"

using namespace portvue::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the piece size, 1..32, and the rest is the head; e.g. a first byte of
    // 40 gives 40 % 32 + 1 = 9-byte pieces.
    const size_t step = 1 + data[0] % 32;
    const QByteArray in(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // Limits of 4096 bytes per line, 64 header lines and 16384 head bytes, small enough that the
    // input can reach them.
    HttpHeadParser whole(4096, 64, 16384);
    qsizetype used = 0;
    const auto rWhole = whole.feed(in, used);
    if (used > in.size()) abort();

    HttpHeadParser pieces(4096, 64, 16384);
    HttpHeadParser::Result r = HttpHeadParser::Result::NeedMore;
    qsizetype total = 0;
    // Feeding stops at the first result other than NeedMore.
    for (qsizetype i = 0; i < in.size() && r == HttpHeadParser::Result::NeedMore; i += qsizetype(step)) {
        qsizetype u = 0;
        r = pieces.feed(QByteArrayView(in).sliced(i, std::min<qsizetype>(qsizetype(step), in.size() - i)), u);
        total += u;
    }
    // Cutting must not change the outcome: the same result and, when done, the same bytes consumed
    // and the same header count.
    if (r != rWhole) abort();
    if (r == HttpHeadParser::Result::Done) {
        if (total != used) abort();
        if (pieces.head().headers.size() != whole.head().headers.size()) abort();
        if (whole.head().headers.size() > 64) abort();
        const HttpResponseHead& h = whole.head();
        (void)h.isChunked();
        (void)h.contentLength();
        if (auto c = chooseDigestChallenge(h.headerValues("WWW-Authenticate")))
            (void)digestAuthorization(*c, "GET", "/x", "user", "pass", 1, "cnonce");
        for (const auto& hd : h.headers)
            if (hd.name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                (void)portvue::video::boundaryFromContentType("Content-Type: " + hd.value);
    }
    // On error, both runs must agree on whether a size limit caused it.
    if (r == HttpHeadParser::Result::Error && pieces.tooLarge() != whole.tooLarge()) abort();
    (void)multipartBoundary(in);
    (void)parseStatusLine(in);
    (void)parseDigestChallenge(in);
    return 0;
}
