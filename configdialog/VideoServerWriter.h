#pragma once
// Writing a video server's settings (`schreibeKonfiguration`): the last step of adopting one of the
// maker's video servers. It sends what changed to the device as HTTP commands (TVideoServerWriter
// never sends a typed value unencoded), runs the gateway steps when the gateway page takes part,
// stores or replaces the server's configuration record, and reboots the server when its port or
// network changed, with the 30-second countdown.
//
// The run is one KonfigRun of the dialog: every command keeps the window alive, and a cancel
// (closing the dialog, quitting the program) ends the command in flight and stops the run before
// its next step. A stop never leaves the video block held and never stores half a record: the record
// is written in one step, after the device steps, or not at all.

#include <QString>
#include <memory>

#include "configdialog/DeviceCommand.h"
#include "configdialog/VideoServerCommands.h"

namespace portvue {

class TkonfigForm;
class KonfigRun;
class TrebootForm;
class serverObjekt;
class TSingleConfig;
class TVideoServerWriter;

// The values of the "Videoserver setup" page at the moment the user saved.
struct ServerPageValues {
    QString name;
    bool useLogin = false;
    QString user;
    QString password;
    QString passwordConfirm;
    QString port;
    bool dhcp = false;
    QString ip;
    QString gateway;
    QString subnet;
    bool operator==(const ServerPageValues&) const = default;
};

// The gateway side of a write. The gateway page supplies it; without one the gateway steps are
// skipped and the gateway fields of an existing record are kept as they are.
class GatewayWriteSteps {
  public:
    virtual ~GatewayWriteSteps() = default;
    // A gateway is selected and named on the gateway page.
    virtual bool active() const = 0;
    // Renames the gateway, settles its password and network (bar advances: 40 in all). False stops
    // the run; the step has shown its error.
    virtual bool write(TVideoServerWriter& writer, TSingleConfig* record) = 0;
    // Fills the record's gateway and input/output fields.
    virtual void fillRecord(TSingleConfig& record, const TSingleConfig* oldRecord,
                            const QString& newName) const = 0;
    // The server's name changed on the device: the gateway paired under the old name follows.
    virtual void serverRenamed(const QString& oldName, const QString& newName) = 0;
};

class TVideoServerWriter {
  public:
    TVideoServerWriter(TkonfigForm& form, KonfigRun& run, const serverObjekt& device, ServerPageValues values,
                       GatewayWriteSteps* gateway = nullptr);
    ~TVideoServerWriter();
    TVideoServerWriter(const TVideoServerWriter&) = delete;
    TVideoServerWriter& operator=(const TVideoServerWriter&) = delete;

    // Runs the whole write. The page values as they end up (port reset after a declined reboot,
    // empty login fields filled from the device) are in values() afterwards.
    void schreibeKonfiguration();
    const ServerPageValues& values() const { return m_values; }
    bool stopped() const { return m_stopped; }
    bool recordStored() const { return m_stored; }

    // One command to the device (`setServer`): shows its error and sets the dialog's FErrorFlag on
    // failure; a cancelled command fails quietly.
    bool setServer(const VideoServerCommand& command, bool useAuthentication);
    // The progress window's bar.
    void advance(int step);
    // Asks for a password with the administrator prompt; nothing when cancelled.
    std::optional<QString> askPassword(const QString& station, bool video);
    bool cancelled() const;
    QString adminPassword() const { return m_adminPass; }
    TkonfigForm& form() const { return m_form; }

  private:
    // The command and its answer, without telling the user.
    CommandResult sendCommand(const VideoServerCommand& command, bool useAuthentication);
    void stop();
    bool askReboot();
    bool blockVideo();
    void storeRecord(TSingleConfig* cfg);

    TkonfigForm& m_form;
    KonfigRun& m_run;
    const serverObjekt& m_device;
    ServerPageValues m_values;
    GatewayWriteSteps* m_gateway;
    DeviceCommandRunner m_runner;
    std::unique_ptr<TrebootForm> m_wait;
    QString m_adminPass;
    bool m_lastResult = false;
    bool m_changed = false;
    bool m_rebootNeeded = false;
    bool m_blocked = false;
    bool m_stopped = false;
    bool m_stored = false;
};

}  // namespace portvue
