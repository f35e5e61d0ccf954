#include "video/FrameScaling.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace portvue::video {

QRect letterboxRect(QSize source, QSize area) {
    if (source.isEmpty() || area.isEmpty()) return {};
    const int srcW = source.width(), srcH = source.height();
    if (double(area.width()) / area.height() >= double(srcW) / srcH) {
        const int w = int(double(srcW) / srcH * area.height());
        return QRect((area.width() - w) / 2, 0, w, area.height());
    }
    const int h = int(double(srcH) / srcW * area.width());
    return QRect(0, (area.height() - h) / 2, area.width(), h);
}

QRect fillRect(QSize image, QSize area) {
    if (image.isEmpty() || area.isEmpty()) return QRect(QPoint(0, 0), area);
    const int dw = image.width() - area.width(), dh = image.height() - area.height();
    if (std::abs(dw) <= kSnapPixels && std::abs(dh) <= kSnapPixels) {
        // Centred; an odd difference leaves the extra pixel on the right and at the bottom.
        const int x = dw >= 0 ? -(dw / 2) : (-dw) / 2;
        const int y = dh >= 0 ? -(dh / 2) : (-dh) / 2;
        return QRect(QPoint(x, y), image);
    }
    return QRect(QPoint(0, 0), area);
}

namespace {
// The source pixel under the centre of destination pixel `d`.
int sourceIndex(int d, int dstLength, int srcLength) {
    return int(std::min<qint64>((2 * qint64(d) + 1) * srcLength / (2 * qint64(dstLength)), srcLength - 1));
}

// out[i] = in[columns[i]] for n pixels. The pictures written here are read by another thread (or the
// painter) a frame later, when they have long left the cache: sixteen tiles' pictures do not fit in
// it. Plain stores would first fetch every destination cache line from memory; streaming stores
// write whole lines without fetching them (measured: about a quarter less time for sixteen tiles).
// finishRows() must follow before the picture is handed on.
void gatherRow(quint32* out, const quint32* in, const int* columns, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    while (i < n && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0) {
        out[i] = in[columns[i]];
        ++i;
    }
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_set_epi32(int(in[columns[i + 3]]), int(in[columns[i + 2]]),
                                        int(in[columns[i + 1]]), int(in[columns[i]]));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
#endif
    for (; i < n; ++i) out[i] = in[columns[i]];
}

// Orders the streaming stores before whatever follows (the hand-over to another thread).
void finishRows() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}
}  // namespace

void scaleNearest(const QImage& src, const QRect& srcRect, QImage& dst, const QRect& dstRect) {
    const QRect from = srcRect & src.rect();
    if (from.isEmpty() || dst.isNull() || dstRect.isEmpty()) return;
    const QRect clip = dstRect & dst.rect();
    if (clip.isEmpty()) return;
    const int sw = from.width(), sh = from.height();
    const int dw = dstRect.width(), dh = dstRect.height();
    const size_t rowBytes = size_t(clip.width()) * sizeof(quint32);
    if (dw == sw && dh == sh) {
        const int sx = from.left() + clip.left() - dstRect.left();
        for (int y = clip.top(); y <= clip.bottom(); ++y) {
            const auto* s =
                reinterpret_cast<const quint32*>(src.constScanLine(from.top() + y - dstRect.top())) + sx;
            std::memcpy(reinterpret_cast<quint32*>(dst.scanLine(y)) + clip.left(), s, rowBytes);
        }
        return;
    }
    // The source pixel under the centre of each destination pixel. Enlarging repeats a source row:
    // it is gathered again from the source, which is in the cache, rather than copied from the row
    // just written, which is not.
    thread_local std::vector<int> columns;
    columns.resize(size_t(clip.width()));
    for (int x = clip.left(); x <= clip.right(); ++x)
        columns[size_t(x - clip.left())] = from.left() + sourceIndex(x - dstRect.left(), dw, sw);
    uchar* const bits = dst.bits();  // detaches once, not per row
    const qsizetype stride = dst.bytesPerLine();
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const int row = from.top() + sourceIndex(y - dstRect.top(), dh, sh);
        quint32* out = reinterpret_cast<quint32*>(bits + y * stride) + clip.left();
        const auto* in = reinterpret_cast<const quint32*>(src.constScanLine(row));
        gatherRow(out, in, columns.data(), columns.size());
    }
    finishRows();
}

TRowScaler::TRowScaler(QImage& dst, const QRect& srcRect, int sourceHeight, const QRect& dstRect)
    : m_to(dstRect) {
    m_from = srcRect & QRect(srcRect.left(), 0, srcRect.width(), sourceHeight);
    if (m_from.isEmpty() || dst.isNull() || dstRect.isEmpty()) return;
    m_clip = dstRect & dst.rect();
    m_nextY = m_clip.top();
    m_bits = dst.bits();  // detaches once, not per row
    m_stride = dst.bytesPerLine();
    m_columns.resize(size_t(std::max(0, m_clip.width())));
    for (int x = m_clip.left(); x <= m_clip.right(); ++x)
        m_columns[size_t(x - m_clip.left())] = sourceIndex(x - m_to.left(), m_to.width(), m_from.width());
}

int TRowScaler::sourceRow(int dstY) const {
    return m_from.top() + sourceIndex(dstY - m_to.top(), m_to.height(), m_from.height());
}

void TRowScaler::feed(int row, const quint32* line) {
    if (m_clip.isEmpty() || m_from.isEmpty()) return;
    const quint32* in = line + m_from.left();
    for (; m_nextY <= m_clip.bottom(); ++m_nextY) {
        const int wanted = sourceRow(m_nextY);
        if (wanted > row) break;
        if (wanted < row) continue;  // a row that was never fed stays as it was
        // Enlarging repeats rows: each is gathered from the fed row, which is in the cache.
        auto* out = reinterpret_cast<quint32*>(m_bits + m_nextY * m_stride) + m_clip.left();
        gatherRow(out, in, m_columns.data(), m_columns.size());
    }
}

TRowScaler::~TRowScaler() {
    finishRows();
}

void fillOutside(QImage& dst, const QRect& keep) {
    fillOutside(dst, keep, 0, dst.height() - 1);
}

void fillOutside(QImage& dst, const QRect& keep, int firstRow, int lastRow) {
    const QRect k = keep & dst.rect();
    const quint32 white = 0xffffffffu;
    for (int y = std::max(0, firstRow); y <= std::min(lastRow, dst.height() - 1); ++y) {
        auto* line = reinterpret_cast<quint32*>(dst.scanLine(y));
        if (k.isEmpty() || y < k.top() || y > k.bottom()) {
            std::fill(line, line + dst.width(), white);
            continue;
        }
        std::fill(line, line + k.left(), white);
        std::fill(line + k.right() + 1, line + dst.width(), white);
    }
}

namespace {
std::mutex scratchMutex;
std::vector<QImage>& scratchPool() {
    static std::vector<QImage> pool;
    return pool;
}
}  // namespace

QImage& TScratchImage::borrow(QSize size) {
    if (m_image.size() == size) return m_image;
    {
        std::lock_guard lock(scratchMutex);
        auto& pool = scratchPool();
        for (auto it = pool.begin(); it != pool.end(); ++it) {
            if (it->size() == size) {
                m_image = std::move(*it);
                pool.erase(it);
                return m_image;
            }
        }
    }
    m_image = QImage(size, QImage::Format_RGB32);
    return m_image;
}

TScratchImage::~TScratchImage() {
    // Only a buffer nobody else refers to goes back; the oldest kept one makes room for it.
    if (m_image.isNull() || !m_image.isDetached()) return;
    std::lock_guard lock(scratchMutex);
    auto& pool = scratchPool();
    if (pool.size() >= kKept) pool.erase(pool.begin());
    pool.push_back(std::move(m_image));
}

QRect TCaptionStamp::draw(QImage& dst, QPoint at, const QString& text) {
    if (text.isEmpty() || dst.isNull()) return {};
    if (text != m_text || m_rendered.isNull()) {
        m_text = text;
        // Measured on a picture like the target, so the text looks as if drawn straight into it.
        QImage probe(1, 1, QImage::Format_RGB32);
        probe.setDotsPerMeterX(dst.dotsPerMeterX());
        probe.setDotsPerMeterY(dst.dotsPerMeterY());
        QRect bounds;
        {
            QPainter p(&probe);
            bounds = p.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text);
        }
        m_rendered = QImage(bounds.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        m_rendered.setDotsPerMeterX(dst.dotsPerMeterX());
        m_rendered.setDotsPerMeterY(dst.dotsPerMeterY());
        m_rendered.fill(Qt::white);
        QPainter p(&m_rendered);
        p.setPen(Qt::black);
        p.drawText(m_rendered.rect(), Qt::AlignLeft | Qt::AlignTop, text);
    }
    const QRect placed(at, m_rendered.size());
    scaleNearest(m_rendered, dst, placed);
    return placed & dst.rect();
}

}  // namespace portvue::video
