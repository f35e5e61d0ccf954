/*
 * Builds the shared modal frame from top to bottom: a banner label, a sunken line, a fixed-width
 * picture beside a content area that subclasses fill through contentLayout, a second line, and OK
 * and Cancel buttons wired to accept and reject. After filling the content a subclass calls
 * fixSize. showEvent recaptions the buttons from the catalogue and fixes the size again. Each
 * resize redraws the side picture at the label's current size and the device pixel ratio.
 */
#include "ui/BannerDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "resources/PortvueResources.h"
#include "ui/Colours.h"
#include "ui/DialogFrame.h"
#include "ui/PlainText.h"

namespace portvue {

namespace {
// The width is fixed; the height is only a minimum, since the picture stretches with the dialog.
constexpr int kPictureWidth = 100;
constexpr int kPictureHeight = 230;
}  // namespace

BannerDialog::BannerDialog(QSize clientSize, const QString& pictureName, QWidget* parent)
    : QDialog(parent), m_designSize(clientSize) {
    setWindowIcon(resourceIcon(QStringLiteral("nvarnekWeiss")));
    fixedDialogFrame(this);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("bannerPanel"));
    m_banner->setAutoFillBackground(true);
    m_banner->setMinimumHeight(30);
    m_banner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The banner names cameras and stations: their names are text, never markup.
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setContentsMargins(4, 0, 8, 0);
    setPanelColours(m_banner, headerBackground(), headerText());
    QFont bannerFont = m_banner->font();
    bannerFont.setPointSize(12);
    bannerFont.setBold(true);
    m_banner->setFont(bannerFont);
    outer->addWidget(m_banner);

    auto* topLine = new QFrame(this);
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    outer->addWidget(topLine);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("sidePicture"));
    m_picture->setFixedWidth(kPictureWidth);
    m_picture->setMinimumHeight(kPictureHeight);
    // Ignored vertically, so the pixmap set in resizeEvent never pushes the dialog taller; the
    // label takes whatever height the row gets.
    m_picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    m_picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_pictureName = pictureName;
    middle->addWidget(m_picture);

    m_contentArea = new QWidget(this);
    m_content = new QVBoxLayout(m_contentArea);
    m_content->setContentsMargins(16, 14, 16, 12);
    m_content->setSpacing(8);
    // Stretch 1 gives the content area all spare width, and the row's stretch below gives it all
    // spare height.
    middle->addWidget(m_contentArea, 1);
    outer->addLayout(middle, 1);

    auto* bottomLine = new QFrame(this);
    bottomLine->setFrameShape(QFrame::HLine);
    bottomLine->setFrameShadow(QFrame::Sunken);
    outer->addWidget(bottomLine);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 8, 10, 8);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // These captions hold only until the first show, when showEvent replaces them with catalogue
    // text.
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_ok->setMinimumWidth(90);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setMinimumWidth(90);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    outer->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void BannerDialog::setBannerText(const QString& text) {
    // The label keeps the result of shownText, which is what bannerText returns.
    m_banner->setText(shownText(text));
}

QString BannerDialog::bannerText() const {
    return m_banner->text();
}

QString BannerDialog::labelText(const QString& catalogueText) {
    QString s = catalogueText;
    // Example: "Zeile 1\r\nZeile 2" becomes "Zeile 1\nZeile 2"; a lone "\r" is left as it is.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

void BannerDialog::setContentWhite(bool white) {
    // Turning white off restores the default palette and stops filling the background.
    m_contentArea->setAutoFillBackground(white);
    if (white)
        setPanelColours(m_contentArea, Qt::white, Qt::black);
    else
        m_contentArea->setPalette(QPalette());
}

void BannerDialog::fixSize() {
    // Activating first makes sizeHint include controls added since the last layout pass.
    layout()->activate();
    const QSize hint = sizeHint();
    // The width also covers the title. Example: design 400×300, hint 450×280, title width 380
    // gives 450×300.
    setFixedSize(std::max({m_designSize.width(), hint.width(), widthForTitle(windowTitle())}),
                 qMax(m_designSize.height(), hint.height()));
}

void BannerDialog::showEvent(QShowEvent* event) {
    // The buttons speak the language of the rest of the dialog.
    m_ok->setText(msg(txt::Ok));
    m_cancel->setText(msg(txt::Cancel));
    fixSize();
    QDialog::showEvent(event);
}

void BannerDialog::resizeEvent(QResizeEvent* event) {
    // The base class runs first; the picture label already has its new size when the pixmap is
    // scaled to it.
    QDialog::resizeEvent(event);
    // The picture runs the full height between the banner and the buttons, whatever the texts need.
    m_picture->setPixmap(resourceSidePicture(m_pictureName, m_picture->size(), devicePixelRatioF()));
}

}  // namespace portvue
