// Feeds arbitrary bytes to the multipart reader, cut into reads at positions the input chooses, once
// plain and once through the chunked decoder. The reader must never crash, never hand out a body
// over its limits, and give the same parts whatever the cut.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/Http.h"
#include "video/MultipartReader.h"

using portvue::video::MultipartReader;

namespace {
std::vector<QByteArray> run(const QByteArray& boundary, const QByteArray& data, size_t step) {
    std::vector<QByteArray> bodies;
    MultipartReader r(boundary, {{}, [&](const QByteArray& b) { bodies.push_back(b); }});
    for (qsizetype i = 0; i < data.size(); i += qsizetype(step)) {
        if (!r.feed(QByteArrayView(data).sliced(i, std::min<qsizetype>(qsizetype(step), data.size() - i))))
            break;
    }
    for (const auto& b : bodies)
        if (b.size() > MultipartReader::kMaxCountedBody) abort();
    return bodies;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t step = 1 + data[0] % 64;
    const size_t blen = data[1] % 16;
    if (size < 2 + blen) return 0;
    const QByteArray boundary("--" + QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(blen)));
    const QByteArray body(reinterpret_cast<const char*>(data + 2 + blen), qsizetype(size - 2 - blen));
    const auto whole = run(boundary, body, size_t(body.size()) + 1);
    const auto cut = run(boundary, body, step);
    if (whole != cut) abort();

    portvue::net::ChunkedDecoder dec;
    QByteArray plain;
    for (qsizetype i = 0; i < body.size(); i += qsizetype(step)) {
        if (dec.feed(QByteArrayView(body).sliced(i, std::min<qsizetype>(qsizetype(step), body.size() - i)),
                     plain) != portvue::net::ChunkedDecoder::Result::Ok)
            break;
    }
    if (plain.size() > body.size()) abort();
    run(boundary, plain, step);
    return 0;
}
