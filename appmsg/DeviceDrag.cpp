/*
 * Packs a device list caption into drag data under the device MIME type and reads the key back:
 * deviceDragKey checks the type through isDeviceDrag, decodes the stored UTF-8 bytes and cuts them
 * with deviceKeyFromCaption.
 */
#include "appmsg/DeviceDrag.h"

#include <QMimeData>

namespace portvue {

std::unique_ptr<QMimeData> deviceDragData(const QString& caption) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(kDeviceDragMimeType), caption.toUtf8());
    data->setText(caption);
    return data;
}

bool isDeviceDrag(const QMimeData* data) {
    return data && data->hasFormat(QString::fromLatin1(kDeviceDragMimeType));
}

QString deviceDragKey(const QMimeData* data) {
    if (!isDeviceDrag(data)) return {};
    return deviceKeyFromCaption(QString::fromUtf8(data->data(QString::fromLatin1(kDeviceDragMimeType))));
}

QString deviceKeyFromCaption(const QString& caption) {
    qsizetype end = caption.indexOf(QLatin1Char('\n'));
    if (end < 0) end = caption.size();
    QString key = caption.left(end);
    if (key.endsWith(QLatin1Char('\r'))) key.chop(1);
    return key.trimmed();
}

}  // namespace portvue
