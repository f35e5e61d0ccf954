#pragma once
// The notice of the door windows (TVideobild and the embedded door frame): a short line over the
// bottom of the picture saying what is going on, what happened or what is wrong. Both windows build,
// colour and place it the same way, and size their failure display (in place of the picture) alike.

class QLabel;
class QWidget;

namespace portvue {

// What a notice says: what is going on (info), what happened (done) or what is wrong (problem).
enum class NoticeKind { Info, Done, Problem };

// A hidden, word-wrapped notice label named "noticeLbl" on `parent`, with a little room around its
// text.
QLabel* makeNoticeLabel(QWidget* parent);

// Background and text colour of the notice for `kind`, fixed together so that a dark desktop theme
// keeps it readable.
void setNoticeColours(QLabel* notice, NoticeKind kind);

// Lays a visible notice across a picture `width` pixels wide, 10 pixels in from either side (at least
// 60 wide), as high as its text needs, its bottom 4 pixels above `bottom` but its top not above
// `minTop`. A hidden notice is left as it is.
void placeNotice(QLabel* notice, int width, int bottom, int minTop);

// Sizes a failure display (a label with a few short lines) to its text. Lines that fit in `room`
// pixels stay as they are; when one is wider (a narrow window, a large scale factor, a long
// translation or address), the text is word-wrapped within `room` instead of running off the window.
void fitFailureText(QLabel* label, int room);

}  // namespace portvue
