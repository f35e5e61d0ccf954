#pragma once
// What travels when a device is dragged from the configuration dialog's device list onto a tile of
// the surveillance window: the list item's caption, under a MIME type of its own so that no other
// drag (a file, a text from another program) is taken for a device. The caption's first line (up to
// the first CR LF) is the listener's key of the device, "address:port"; the lines after it are the
// names shown to the user and are not read by the receiver.
//
// The dialog (the drag source) and the surveillance window (the drop target) both include this
// header; neither links the other.

#include <QString>
#include <memory>

class QMimeData;

namespace portvue {

inline constexpr char kDeviceDragMimeType[] = "application/x-portvue-device";

// The data of a drag that starts on a device list item with this caption (hand it to QDrag). It also
// carries the caption as plain text, for drops into other programs.
std::unique_ptr<QMimeData> deviceDragData(const QString& caption);

// True when the data is a device drag (only then does a tile accept it).
bool isDeviceDrag(const QMimeData* data);

// The device key of a device drag; empty for anything else.
QString deviceDragKey(const QMimeData* data);

// The key in an item caption: the text up to the first CR LF (a lone LF also ends it), the whole
// caption when it has a single line; surrounding blanks are dropped.
QString deviceKeyFromCaption(const QString& caption);

}  // namespace portvue
