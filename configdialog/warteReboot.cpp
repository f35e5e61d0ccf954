/*
 * Shows a waiting window while a video server restarts, in one of two modes. With timerActivate it
 * counts m_waitTime down once per tickMs and cannot be closed until the count ends; then it
 * unblocks video through the reboot lock and closes itself. Without it, it shows a progress bar
 * that callers move with advance(), and it closes normally. The last form constructed is published
 * through rebootForm(). finishNow ends a countdown at once.
 */
#include "configdialog/warteReboot.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "config/RebootSperre.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/AppTitle.h"

namespace portvue {

namespace {
// The most recently constructed form, or null once it is destroyed.
TrebootForm* g_rebootForm = nullptr;
}

TrebootForm* rebootForm() {
    return g_rebootForm;
}

TrebootForm::TrebootForm(QWidget* owner, bool timerActivate, int tickMs)
    : QDialog(owner), m_timerActivate(timerActivate) {
    setObjectName(QStringLiteral("rebootForm"));
    setWindowIcon(applicationWindowIcon());
    // No close box: the window goes when its wait is over.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("bannerPanel"));
    m_banner->setAutoFillBackground(true);
    m_banner->setMinimumHeight(30);
    m_banner->setContentsMargins(4, 0, 8, 0);
    QPalette pal = m_banner->palette();
    pal.setColor(QPalette::Window, QColor(0xE5, 0xEE, 0xF5));
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x50, 0x9C));
    m_banner->setPalette(pal);
    QFont bannerFont = m_banner->font();
    bannerFont.setPointSize(12);
    bannerFont.setBold(true);
    m_banner->setFont(bannerFont);
    outer->addWidget(m_banner);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 0);
    body->setSpacing(10);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("Label1"));
    m_text->setWordWrap(true);
    body->addWidget(m_text);

    auto* row = new QHBoxLayout;
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    row->addWidget(m_bar, 1);
    m_seconds = new QLabel(this);
    m_seconds->setObjectName(QStringLiteral("sekundenLabel"));
    m_seconds->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for three digits, so the layout does not shift as the count gets shorter.
    m_seconds->setMinimumWidth(m_seconds->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    QFont big = m_seconds->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_seconds->setFont(big);
    // In countdown mode the hidden bar leaves its stretch to the number.
    row->addWidget(m_seconds, m_timerActivate ? 1 : 0);
    m_unit = new QLabel(this);
    m_unit->setObjectName(QStringLiteral("secLabel"));
    row->addWidget(m_unit);
    body->addLayout(row);
    outer->addLayout(body);

    m_timer = new QTimer(this);
    m_timer->setInterval(tickMs);
    // Single-shot and restarted by Timer1Timer, so the next tick begins only after the previous
    // one is handled.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TrebootForm::Timer1Timer);

    m_bar->setVisible(!m_timerActivate);
    m_seconds->setVisible(m_timerActivate);
    m_unit->setVisible(m_timerActivate);
    m_seconds->setText(QString::number(m_waitTime));
    setSprache();
    setMinimumWidth(420);
    // A newer form replaces an older one here. The destructor clears the pointer only when it
    // still points to itself.
    g_rebootForm = this;
}

TrebootForm::~TrebootForm() {
    if (g_rebootForm == this) g_rebootForm = nullptr;
}

void TrebootForm::setSprache() {
    setWindowTitle(msg(txt::RebootCaption));
    m_banner->setText(QStringLiteral("  ") + msg(txt::RebootCaption));
    m_text->setText(msg(txt::VideoServerRebooting) + msg(txt::PleaseStandBy));
    m_unit->setText(msg(txt::SecondsUnit));
    m_bar->setAccessibleName(msg(txt::VideoServerRebooting));
    m_seconds->setAccessibleName(msg(txt::SecondsUnit));
}

void TrebootForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Starts the countdown on the first show only. A form that has already finished, or whose
    // timer is already running, is not started again.
    if (m_timerActivate && !m_mayClose && !m_timer->isActive()) m_timer->start();
}

void TrebootForm::advance(int step) {
    // Clamped at 100: at 95, a step of 10 gives 100.
    m_bar->setValue(qMin(100, m_bar->value() + step));
}

int TrebootForm::progress() const {
    return m_bar->value();
}

void TrebootForm::Timer1Timer() {
    m_timer->stop();
    // Starting from 3, the ticks show 2, then 1, and the third tick ends the wait. m_waitTime is
    // set back to kWaitSeconds, and m_mayClose is set before close() so closeEvent accepts.
    if (m_waitTime < 2) {
        m_waitTime = kWaitSeconds;
        if (TRebootSperre* lock = rebootSperre()) lock->unblockVideo();
        m_mayClose = true;
        close();
        return;
    }
    --m_waitTime;
    m_seconds->setText(QString::number(m_waitTime));
    m_timer->start();
}

void TrebootForm::finishNow() {
    if (m_mayClose) return;
    // A value of 1 sends Timer1Timer straight to its end branch. The guard above keeps a second
    // call from unblocking video again.
    m_waitTime = 1;
    Timer1Timer();
}

void TrebootForm::reject() {
    // Escape: the countdown is not to be cut short by the user.
    if (m_timerActivate && !m_mayClose) return;
    QDialog::reject();
}

void TrebootForm::closeEvent(QCloseEvent* e) {
    // The window system's close is refused during a countdown, just as Escape is in reject.
    if (m_timerActivate && !m_mayClose) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

}  // namespace portvue
