#pragma once
// Shared helpers for every Portvue test executable.

#include <QString>
#include <cstdint>

namespace portvue::test {

// The private XDG_CONFIG_HOME of the running test (created fresh for every test).
QString configHome();

// Path of the registry file inside configHome().
QString registryFile();

// Reads a whole file as bytes (empty when missing).
QByteArray readFileBytes(const QString& path);

// A settings file's text: UTF-16LE after its byte-order mark (as the program writes it), else UTF-8.
QString readRegistryText(const QString& path);
// `text` as the program writes settings files: UTF-16LE with a byte-order mark.
QByteArray utf16leWithBom(const QString& text);

// Writes bytes to a file, creating folders as needed.
bool writeFileBytes(const QString& path, const QByteArray& bytes);

// A port on `address` that nobody uses at this moment (type SOCK_DGRAM or SOCK_STREAM).
uint16_t freePort(int type, const char* address);
inline uint16_t freeUdpPort(const char* address = "127.0.0.1") {
    return freePort(2 /* SOCK_DGRAM */, address);
}
inline uint16_t freeTcpPort(const char* address = "127.0.0.1") {
    return freePort(1 /* SOCK_STREAM */, address);
}

}  // namespace portvue::test

#include <ostream>

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
