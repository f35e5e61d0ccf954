#include "app/NoticeWindow.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "resources/PortvueResources.h"
#include "ui/AppTitle.h"

namespace portvue {

TForm1::TForm1(QWidget* parent) : QDialog(parent) {
    setWindowTitle(applicationTitle());
    setWindowIcon(resourceIcon(QStringLiteral("nvarnekWeiss")));
    resize(560, 380);
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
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

QString TForm1::noticeText() const {
    return m_text->toPlainText();
}

}  // namespace portvue
