#pragma once
// The serial gateway's part of adopting its video server: the gateway's name, password and network
// are written through the gateway configuration library, and what the gateway accepted is what the
// server's record keeps.
//
// It works on copies only: the gateway as it was selected (the gateway search replaces its own objects
// every round, and the gateway page drops its selection when the gateway misses one, which it may
// well do while a password is asked or a change restarts it), the page's values as they were when
// "Save configuration" was pressed, and the stored login of the record. A stored record is changed
// only by replacing it, right after the gateway took a new password, so the stored password is never
// one the gateway does not have.
//
// Every library call runs on a worker while the window stays alive; the gateway answers within
// seconds or not at all.

#include <QString>
#include <functional>
#include <optional>

#include "devices/moxaGWSuche.h"

namespace portvue {

class TVideoServerWriter;
class TVideoConfig;

// The gateway page's values at the moment the user saved.
struct GatewayPageValues {
    QString name;  // the gateway's name: that of its video server
    bool usePassword = false;
    QString password;
    QString passwordConfirm;
    bool dhcp = false;
    QString ip;
    QString gateway;
    QString subnet;
};

// What the gateway holds after the steps, for the server's record.
struct GatewayAdoptionResult {
    QString name;  // the gateway's name now
    bool needsPassword = false;
    QString password;  // the password the gateway accepts now (empty without one)
};

class TGatewayAdoption {
  public:
    // `selected` is copied at once. `serverName` names the record whose gateway login follows the
    // gateway; `storedPassword` is that record's gateway password when it says the gateway needs one.
    TGatewayAdoption(TVideoServerWriter& writer, TVideoConfig& config, const TGatewayObject& selected,
                     GatewayPageValues values, QString serverName, std::optional<QString> storedPassword);

    // Runs the steps (the writer's bar advances by 40). False when one was refused or cancelled; its
    // error has been shown.
    bool run();
    const GatewayAdoptionResult& result() const { return m_result; }
    const TGatewayObject& gateway() const { return m_gateway; }
    // The password field as it ends up: filled with the gateway's own password when it was empty.
    const QString& password() const { return m_values.password; }

    // Runs `call` (a gateway library call) on a worker while the window keeps handling its events.
    static bool offGui(const std::function<bool()>& call);

  private:
    bool refused();
    void keepAcceptedLogin();

    TVideoServerWriter& m_writer;
    TVideoConfig& m_config;
    TGatewayObject m_gateway;
    GatewayPageValues m_values;
    QString m_serverName;
    std::optional<QString> m_storedPassword;
    GatewayAdoptionResult m_result;
};

// Renames the gateway `selected` (copied first) to `name`; the gateway as renamed, or nothing when it
// refused.
std::optional<TGatewayObject> renameGateway(const TGatewayObject& selected, const QString& name);

}  // namespace portvue
