#include "player/export/AviCodecs.h"

#include <algorithm>

#include "player/export/FfmpegEncoder.h"

namespace portvue::player {

namespace {

// Shown first, in this order, when installed; the rest follow by description.
const char* const kPreferred[] = {"mjpeg", "mpeg4", "libx264", "ffv1", "huffyuv"};

int preference(const QString& name) {
    for (int i = 0; i < int(std::size(kPreferred)); ++i)
        if (name == QLatin1String(kPreferred[i])) return i;
    return int(std::size(kPreferred));
}

bool hardwareOnly(const AVCodec* c) {
    if (c->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL)) return true;
    // Wrappers around devices and system frameworks: they either need hardware this machine may not
    // have or take seconds to find out.
    const QString name = QString::fromLatin1(c->name);
    for (const char* suffix :
         {"_nvenc", "_vaapi", "_qsv", "_v4l2m2m", "_omx", "_amf", "_mf", "_vulkan", "_videotoolbox"})
        if (name.endsWith(QLatin1String(suffix))) return true;
    return false;
}

QString fourccText(unsigned tag) {
    QString s;
    for (int i = 0; i < 4; ++i) {
        const char ch = char((tag >> (8 * i)) & 0xff);
        s += QChar::fromLatin1(ch >= 32 && ch < 127 ? ch : ' ');
    }
    return s.toUpper();
}

QList<TAviCodec> listCodecs() {
    ffmpeg::quietLog();
    QList<TAviCodec> out;
    const AVOutputFormat* avi = ffmpeg::aviFormat();
    if (!avi) return out;
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it)) {
        if (!av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_VIDEO || hardwareOnly(c)) continue;
        if (avformat_query_codec(avi, c->id, FF_COMPLIANCE_NORMAL) != 1) continue;
        // AV1 has a code for AVI in FFmpeg but no player reads it from there.
        if (c->id == AV_CODEC_ID_AV1) continue;
        // Fed through swscale from the decoded picture. Encoders are not opened here: some wrapped
        // libraries take seconds to start or never come back from being closed unused.
        if (ffmpeg::inputFormat(c) == AV_PIX_FMT_NONE) continue;
        const AVCodecTag* const* tags = avi->codec_tag;
        out.append({QString::fromLatin1(c->name), QString::fromUtf8(c->long_name ? c->long_name : c->name),
                    fourccText(av_codec_get_tag(tags, c->id))});
    }
    std::stable_sort(out.begin(), out.end(), [](const TAviCodec& a, const TAviCodec& b) {
        const int pa = preference(a.name), pb = preference(b.name);
        if (pa != pb) return pa < pb;
        return a.description.compare(b.description, Qt::CaseInsensitive) < 0;
    });
    return out;
}

}  // namespace

const QList<TAviCodec>& aviCodecs() {
    static const QList<TAviCodec> codecs = listCodecs();
    return codecs;
}

std::optional<TAviCodec> findAviCodec(const QString& name) {
    for (const TAviCodec& c : aviCodecs())
        if (c.name == name) return c;
    return std::nullopt;
}

}  // namespace portvue::player
