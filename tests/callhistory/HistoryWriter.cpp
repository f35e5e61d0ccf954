// The writer CallHistoryKill.KillsWhileWritingTearNothing kills: finishes calls one after another in
// the call history beside the settings file it is given, and says "done <id>" after each.
//
//   callhistory_writer SETTINGS_FILE

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <iostream>

#include "callhistory/CallHistory.h"

using namespace portvue;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    CallHistory h(QString::fromLocal8Bit(argv[1]));
    if (!h.open()) return 1;
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 200));
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    const QByteArray thumb = CallHistory::makeThumbnail(jpeg);
    const QDateTime morning(QDate(2024, 3, 7), QTime(9, 15));
    for (int i = 0;; ++i) {
        CallInfo c;
        c.key = QStringLiteral("127.0.0.2");
        c.record = QStringLiteral("Door %1").arg(i % 5);
        c.time = morning.addSecs(i);
        const qint64 id = h.addCall(c);
        h.setPicture(id, QStringLiteral("/pics/%1.jpg").arg(i), thumb);
        h.setRecording(id, QStringLiteral("/pics/%1.vvd").arg(i));
        CallOutcome o;
        o.attended = i % 2;
        h.finish(id, morning.addSecs(i + 10), o, !o.attended);
        std::cout << "done " << id << std::endl;
    }
}
