#pragma once
// What the configuration dialog needs of the program around it. The main window implements it (see
// app/AppParts.cpp); tests implement it with stand-ins. Everything is called on the GUI thread.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "l10n/Language.h"

namespace portvue {

class TVideoConfig;
class suchThread;
class moxaThread;

class KonfigHost {
  public:
    virtual ~KonfigHost() = default;

    virtual TVideoConfig& config() = 0;
    // The listener whose tables the dialog lists; nothing once the program is shutting down. Asked at
    // every use, never kept.
    virtual suchThread* listener() = 0;
    // "Use server" was switched: store it, let the listener change its sockets, and start or stop the
    // serial gateway link and gateway search accordingly.
    virtual void setUseServer(bool useServer) = 0;
    // "Install program in autostart": ask the autostart question (without "don't ask me again") and
    // write the entries chosen.
    virtual void installAutostart(QWidget* parent) = 0;
    // After "Delete complete configuration": end the program in its ordered way (WMENDPROGRAM).
    virtual void endProgram() = 0;
    // The serial gateway search whose list the gateway page shows; nothing in relay mode or once the
    // program is shutting down. Asked at every use, never kept.
    virtual moxaThread* gatewaySearch() { return nullptr; }
    // Sends a serial bus telegram (0x1F, body, check byte) to a gateway through the main window's
    // gateway link, which repeats it until the gateway echoes it.
    virtual void sendeString(const QByteArray& telegram, const QString& destination) {
        Q_UNUSED(telegram);
        Q_UNUSED(destination);
    }
    // The surveillance window while it exists (the main window owns it), and switching it: on creates
    // and shows it unless it exists, off stores its place and closes it. Without a surveillance
    // window in the program both do nothing.
    virtual QWidget* surveillanceWindow() { return nullptr; }
    virtual void setSurveillanceEnabled(bool on) { Q_UNUSED(on); }
    // The user saved another language: store it and let every open window speak it at once.
    virtual void setLanguage(TSprachenTyp language) { Q_UNUSED(language); }
    // The smart-home settings were stored: the running bridge takes them over.
    virtual void smartHomeChanged() {}
};

}  // namespace portvue
