/*
 * Reads the relay connection line by line and hands each parsed frame to the listener's
 * dispatcher; a read timeout only loops again, while any other status or an exception from parsing
 * or dispatch ends the loop.
 */
#include "discovery/tcpClientThread.h"

#include "discovery/Telegrams.h"
#include "discovery/suchThread.h"

namespace portvue {

tcpClientThread::tcpClientThread(suchThread& listener) : m_listener(listener) {
    setObjectName(QStringLiteral("tcpClientThread"));
}

void tcpClientThread::run() {
    net::TcpClient& tcp = m_listener.TCPEmpfaenger();
    QByteArray line;
    while (!isInterruptionRequested() && tcp.isConnected()) {
        const auto status = tcp.readLine(line, '\n', telegram::kMaxRelayLineLength);
        if (status == net::TcpClient::Status::Timeout) continue;  // an idle connection is fine
        if (status != net::TcpClient::Status::Ok) break;
        if (line.isEmpty()) continue;
        try {
            const auto frame = telegram::parseRelayLine(line);
            if (!frame) continue;  // malformed lines and unknown kinds are ignored
            ergebnis = QByteArray::fromBase64(line);
            m_listener.dispatchRelayFrame(*frame);
        } catch (...) {
            break;
        }
    }
    // Reached on every way out of the loop, including interruption, so the connection never
    // outlives its reader.
    tcp.disconnect();
}

}  // namespace portvue
