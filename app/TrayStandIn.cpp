#include "app/TrayStandIn.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/AppTitle.h"

namespace portvue {

TTrayStandIn::TTrayStandIn(const QList<QAction*>& menuActions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint) {
    setObjectName(QStringLiteral("trayStandIn"));
    setWindowIcon(applicationWindowIcon());
    // Shown at start and when the tray goes: it must not take the keyboard from what the user does.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);
    m_explain = new QLabel(this);
    m_explain->setObjectName(QStringLiteral("explanation"));
    m_explain->setWordWrap(true);
    layout->addWidget(m_explain);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    layout->addWidget(m_status);
    for (QAction* a : menuActions) {
        if (a->isSeparator()) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
            continue;
        }
        auto* b = new QToolButton(this);
        b->setObjectName(a->objectName() + QStringLiteral("Button"));
        // The menu's caption as it is ("Recordings..." keeps its dots: it opens a window), its check
        // mark and whether it can be used.
        auto follow = [a, b] {
            const QSignalBlocker quiet(b);
            b->setText(a->text());
            b->setEnabled(a->isEnabled());
            b->setCheckable(a->isCheckable());
            b->setChecked(a->isChecked());
        };
        follow();
        connect(a, &QAction::changed, b, follow);
        // Whatever presses the button (the mouse, the keyboard, a screen reader's Press or Toggle), the
        // menu's command runs once, after the press has returned: a command that opens a dialog would
        // otherwise keep a screen reader's call waiting until the dialog closes. A checkable button
        // only toggled (a screen reader's Toggle emits no click) switches its command all the same.
        if (a->menu()) {
            // A submenu ("Do not disturb") opens as the tray's would.
            b->setMenu(a->menu());
            b->setPopupMode(QToolButton::InstantPopup);
        } else if (a->isCheckable()) {
            connect(b, &QAbstractButton::toggled, a, [a](bool on) {
                if (a->isChecked() != on)
                    QTimer::singleShot(0, a, [a, on] {
                        if (a->isChecked() != on && a->isEnabled()) a->trigger();
                    });
            });
        } else {
            connect(b, &QAbstractButton::clicked, a, &QAction::trigger, Qt::QueuedConnection);
        }
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(b);
        m_buttons << b;
    }
    layout->addStretch(1);
    setMinimumWidth(320);
    retranslate();
}

void TTrayStandIn::retranslate() {
    setWindowTitle(applicationTitle());
    m_explain->setText(msg(txt::NoTrayWindowText).arg(applicationTitle()));
}

void TTrayStandIn::setStatus(const QString& toolTip) {
    // The first line is the title, which the window caption already shows.
    QStringList lines = toolTip.split(QLatin1Char('\n'));
    if (!lines.isEmpty()) lines.removeFirst();
    m_status->setText(lines.join(QLatin1Char('\n')));
    m_status->setVisible(!lines.isEmpty());
    setToolTip(toolTip);
}

void TTrayStandIn::closeEvent(QCloseEvent* e) {
    // Closing the program's only visible presence means ending the program: the owner asks first.
    e->ignore();
    emit closeRequested();
}

}  // namespace portvue
