#include "video/JpegCodec.h"

#include <turbojpeg.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/PrivateFiles.h"
#include "recording/PictureLimits.h"

namespace portvue::video {

namespace {
// The factors with SIMD inverse transforms, smallest result first.
constexpr JpegScale kFastScales[] = {{1, 8}, {1, 4}, {1, 2}, {1, 1}};

bool decompress(void* handle, const QByteArray& jpeg, QImage& out, QString& error) {
    const int rc =
        tjDecompress2(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                      static_cast<unsigned long>(jpeg.size()), out.bits(), out.width(),
                      int(out.bytesPerLine()), out.height(), TJPF_BGRX, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE);
    if (rc != 0 && tjGetErrorCode(handle) != TJERR_WARNING) {
        error = QString::fromLatin1(tjGetErrorStr2(handle));
        return false;
    }
    return true;
}
}  // namespace

QSize JpegScale::apply(QSize full) const {
    const tjscalingfactor f{num, denom};
    return QSize(TJSCALED(full.width(), f), TJSCALED(full.height(), f));
}

// The libjpeg decompressor behind decodeRows, set up like TurboJPEG's with the flags decompress()
// passes (fast integer DCT, fast upsampling, BGRX out), so both give the same pixels. A fatal error
// jumps back to decodeRows; warnings (a truncated tail, say) are ignored, as TurboJPEG's are.
struct JpegDecoder::Rows {
    struct Error {
        jpeg_error_mgr mgr;
        std::jmp_buf jump;
        char text[JMSG_LENGTH_MAX];
    };
    jpeg_decompress_struct info{};
    Error error{};
    std::vector<quint32> band;

    Rows() {
        info.err = jpeg_std_error(&error.mgr);
        error.mgr.error_exit = [](j_common_ptr c) {
            auto* e = reinterpret_cast<Error*>(c->err);
            (*c->err->format_message)(c, e->text);
            std::longjmp(e->jump, 1);
        };
        error.mgr.output_message = [](j_common_ptr) {};
        jpeg_create_decompress(&info);
    }
    ~Rows() { jpeg_destroy_decompress(&info); }
};

JpegDecoder::JpegDecoder() : m_handle(tjInitDecompress()) {}
JpegDecoder::~JpegDecoder() {
    if (m_handle) tjDestroy(m_handle);
}

bool JpegDecoder::decodeRows(const QByteArray& jpeg, JpegScale scale,
                             const std::function<void(int, const quint32*)>& row) {
    QSize full;
    if (!readSize(jpeg, full)) return false;
    if (!m_rows) m_rows = std::make_unique<Rows>();
    Rows& r = *m_rows;
    jpeg_decompress_struct* info = &r.info;
    // Nothing with a destructor lives between here and the jump back.
    if (setjmp(r.error.jump)) {
        jpeg_abort_decompress(info);
        m_error = QString::fromLatin1(r.error.text);
        return false;
    }
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(info, TRUE);
    info->scale_num = unsigned(scale.num);
    info->scale_denom = unsigned(scale.denom);
    info->dct_method = JDCT_FASTEST;
    info->do_fancy_upsampling = FALSE;
    info->out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(info);
    const int width = int(info->output_width);
    const int bandRows = std::max(1, info->rec_outbuf_height);
    // libjpeg-turbo's SIMD colour conversion writes rows that start on a 16-byte boundary with
    // streaming stores, which bypass the cache: the rows would then be read back from memory a moment
    // later. The band's rows start 4 bytes past a boundary, so they are written into the cache.
    const size_t stride = (size_t(width) + 3) / 4 * 4;
    const size_t need = stride * size_t(bandRows) + 4;
    if (r.band.size() < need) r.band.resize(need);
    quint32* first = r.band.data();
    while ((reinterpret_cast<std::uintptr_t>(first) & 15) != 4) ++first;
    JSAMPROW lines[16];
    const int rows = std::min(bandRows, 16);
    for (int i = 0; i < rows; ++i) lines[i] = reinterpret_cast<JSAMPROW>(first + size_t(i) * stride);
    while (info->output_scanline < info->output_height) {
        const int top = int(info->output_scanline);
        const int got = int(jpeg_read_scanlines(info, lines, JDIMENSION(rows)));
        if (got <= 0) break;
        for (int i = 0; i < got; ++i) row(top + i, first + size_t(i) * stride);
    }
    if (info->output_scanline < info->output_height)
        jpeg_abort_decompress(info);
    else
        jpeg_finish_decompress(info);
    return true;
}

bool JpegDecoder::readSize(const QByteArray& jpeg, QSize& size) {
    if (!m_handle) {
        m_error = QStringLiteral("JPEG decoder unavailable");
        return false;
    }
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(m_handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                            static_cast<unsigned long>(jpeg.size()), &w, &h, &subsamp, &colorspace) != 0 ||
        w <= 0 || h <= 0) {
        m_error = QString::fromLatin1(tjGetErrorStr2(m_handle));
        return false;
    }
    // Checked before any pixel memory is taken: an 11 kB JPEG may claim 65000 x 65000 pixels.
    if (!pictureSizeAllowed(QSize(w, h))) {
        m_error = pictureTooLargeText(QSize(w, h));
        return false;
    }
    size = QSize(w, h);
    return true;
}

JpegScale JpegDecoder::chooseScale(QSize full, QSize target) {
    if (target.width() <= 0 || target.height() <= 0) return {};
    for (const JpegScale& s : kFastScales) {
        const QSize r = s.apply(full);
        if (r.width() >= target.width() && r.height() >= target.height()) return s;
    }
    return {};
}

QImage JpegDecoder::decode(const QByteArray& jpeg, JpegScale scale) {
    QImage image;
    if (!decodeInto(jpeg, scale, image)) return {};
    return image;
}

bool JpegDecoder::decodeInto(const QByteArray& jpeg, JpegScale scale, QImage& out) {
    QSize full;
    if (!readSize(jpeg, full)) return false;
    const QSize size = scale.apply(full);
    if (out.size() != size || out.format() != QImage::Format_RGB32 || !out.isDetached()) {
        out = QImage(size, QImage::Format_RGB32);
        if (out.isNull()) {
            m_error = QStringLiteral("Out of memory");
            return false;
        }
    }
    return decompress(m_handle, jpeg, out, m_error);
}

QImage JpegDecoder::decodeFor(const QByteArray& jpeg, QSize target, QSize* fullSize) {
    QSize full;
    if (!readSize(jpeg, full)) return {};
    if (fullSize) *fullSize = full;
    return decode(jpeg, chooseScale(full, target));
}

JpegEncoder::JpegEncoder() : m_handle(tjInitCompress()) {}
JpegEncoder::~JpegEncoder() {
    if (m_handle) tjDestroy(m_handle);
}

QByteArray JpegEncoder::encode(const QImage& source, int quality) {
    if (!m_handle || source.isNull()) return {};
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int rc = tjCompress2(m_handle, image.constBits(), image.width(), int(image.bytesPerLine()),
                               image.height(), TJPF_BGRX, &out, &outSize, TJSAMP_420, quality, 0);
    QByteArray result;
    if (rc == 0 && out) result = QByteArray(reinterpret_cast<const char*>(out), qsizetype(outSize));
    if (out) tjFree(out);
    return result;
}

bool saveJpeg(const QImage& image, const QString& fileName, int quality) {
    JpegEncoder enc;
    const QByteArray data = enc.encode(image, quality);
    if (data.isEmpty()) return false;
    // Not QSaveFile: with its buffering, a flush that fails on a full disk can still be reported as a
    // successful commit, leaving an empty picture under the name.
    return writeWholeFile(fileName, data, true);
}

}  // namespace portvue::video
