#pragma once
// What the screenshot drivers (door_shots, surveillance_shots, surveillance_page_shots, konfig_shots)
// share: a private settings home kept to loopback, the language and dark-colour options, a free
// loopback port for a simulated camera, and the READY line their scripts wait for. Not a test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>

#include "l10n/sprachen.h"

namespace portvue::shots {

// Before the QApplication: the settings go to a fresh directory, and the program looks for devices
// on loopback only.
class ShotHome {
  public:
    ShotHome() {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
        qputenv("PORTVUE_NET_INTERFACES", "lo");
    }
    QString path() const { return m_dir.path(); }

  private:
    QTemporaryDir m_dir;
};

inline QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    return p;
}

// The Fusion style in dark colours.
inline void useDarkLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
}

// The language by its code (de, en, fr, nl); an unknown code gives German.
inline void useLanguage(const QString& code) {
    const QStringList codes = {"de", "en", "fr", "nl"};
    setCurrentLanguage(static_cast<TSprachenTyp>(std::max<qsizetype>(0, codes.indexOf(code))));
}

// The options every driver takes: --lang, --dark and --seconds.
inline void addCommonOptions(QCommandLineParser& parser) {
    parser.addOption({"lang", "Language (de, en, fr, nl).", "lang", "en"});
    parser.addOption({"dark", "Dark colours."});
    parser.addOption({"seconds", "Stay this long.", "s", "60"});
}

// After parser.process(): the language and, when asked, the dark look.
inline void applyCommonOptions(const QCommandLineParser& parser) {
    useLanguage(parser.value("lang"));
    if (parser.isSet("dark")) useDarkLook();
}

// How long the driver stays, from --seconds.
inline int stayMs(const QCommandLineParser& parser) {
    return parser.value("seconds").toInt() * 1000;
}

// A TCP port free on `address` (a 127.0.0.x) just now, for a simulated camera.
inline uint16_t freeTcpPort(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The picture stands: the script may take it now.
inline void printReady() {
    std::printf("READY\n");
    std::fflush(stdout);
}

}  // namespace portvue::shots
