/*
 * Builds two modal-style dialogs for the about panel, each with a Close button that rejects.
 * TForm1 shows fixed library notices that include the running Qt version. THelpWindow registers
 * the compiled-in help resources once and renders the README from them as Markdown. Both expose
 * their displayed text as plain text.
 */
#include "app/NoticeWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "resources/PortvueResources.h"
#include "ui/AppTitle.h"

// The help lives in this static library; without an explicit reference the linker would drop it.
static void initHelpResources() {
    // Q_INIT_RESOURCE must be called outside any namespace, hence this free function.
    Q_INIT_RESOURCE(help);
}

namespace portvue {

TForm1::TForm1(QWidget* parent) : QDialog(parent) {
    setWindowTitle(applicationTitle());
    setWindowIcon(resourceIcon(QStringLiteral("nvarnekWeiss")));
    resize(560, 380);
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    // qVersion() reports the Qt library loaded at run time, not the one compiled against.
    m_text->setPlainText(
        QStringLiteral(
            "Varnek Portvue uses the following software:\n\n"
            "Qt %1 - The Qt Company Ltd., GNU Lesser General Public License v3.\n"
            "libjpeg-turbo - This software is based in part on the work of the Independent JPEG Group; "
            "BSD-style and IJG licences.\n"
            "FFmpeg (libavformat, libavcodec, libswscale, libavutil) - GNU Lesser General Public License "
            "v2.1 or later.\n\n"
            "The source code of these libraries is available from their projects and from the operating "
            "system's package sources.")
            .arg(QString::fromLatin1(qVersion())));
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Returns the notice exactly as shown, with the Qt version already filled in.
QString TForm1::noticeText() const {
    return m_text->toPlainText();
}

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(applicationTitle());
    setWindowIcon(resourceIcon(QStringLiteral("nvarnekWeiss")));
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    m_text = new QTextBrowser(this);
    m_text->setObjectName(QStringLiteral("helpText"));
    // Links in the guide open in the desktop's browser instead of inside the window.
    m_text->setOpenExternalLinks(true);
    // The function-local static makes the registration run once, on the first help window, and is
    // initialised in a thread-safe way.
    static const bool registered = (initHelpResources(), true);
    (void)registered;
    QFile readme(QStringLiteral(":/help/README.md"));
    // If the resource cannot be opened, the window stays empty and no error is shown.
    if (readme.open(QIODevice::ReadOnly)) m_text->setMarkdown(QString::fromUtf8(readme.readAll()));
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Returns the rendered Markdown as plain text, without its markup.
QString THelpWindow::helpText() const {
    return m_text->toPlainText();
}

}  // namespace portvue
