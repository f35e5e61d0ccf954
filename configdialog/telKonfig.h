#pragma once
// TsonderKonfig: the special functions of one of the maker's IP door stations (call logic, door
// opener code, hang-up rules, relay choice by DTMF, display, dial tone). "read" fetches the station's
// registers, "write" stores them and restarts the station; both go through the station configuration
// telegrams (telefonKonfig).
//
// Every station exchange runs on a worker thread, so the window stays drawn and answers while a
// station is slow or silent (each unanswered step gives up after its repetitions; the restart waits
// about 20 s). Closing the window while an exchange runs ends it at once: nothing further is sent,
// the worker is joined and the station configuration object released.
//
// The door intercom page opens it from its station list: TsonderKonfig::open(parent, address, code).

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "discovery/telefonKonfig.h"
#include "platform/Job.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace portvue {

// ---- the registers (pure) -------------------------------------------------------------------------------

// What the dialog shows of a station's registers.
struct SonderSettings {
    int callLogic = -1;  // 0..3: the checked "Call-Logic" choice; -1: none
    bool sendCode = false;
    bool rufAbbr = false;  // "Cancel Call establishment"
    bool verbEnd = false;  // "hang up"
    bool relais1 = false;
    bool relais2 = false;
    bool relayDtmf = false;
    bool display = false;
    std::array<QString, 4> selectors{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                     QStringLiteral("-")};  // "-", "0".."9", "F"
    bool waehl = false;                                     // "continuous dialtone"
    bool operator==(const SonderSettings&) const = default;
};

// The registers in the order they are read and written.
inline constexpr std::array<int, 10> kSonderRegisters = {0x602, 0x603, 0x604, 0x605, 0x606,
                                                         0x617, 0x618, 0x619, 0x61A, 0x61C};
// The selector items in list order.
QStringList selectorItems();
// The value of a read answer: its first two characters as hexadecimal; nothing for an empty or
// malformed answer.
std::optional<int> registerValueFromAnswer(const QString& answer);
// A register value shown in the settings, and the value written for a register.
void applyRegister(SonderSettings& s, int reg, int value);
int registerValue(const SonderSettings& s, int reg);
// "-" 255, "F" 70, a digit its value; and back: 0..9 the digit, 70 "F", anything else "-".
int selectorToValue(const QString& item);
QString selectorFromValue(int value);

// ---- the dialog -------------------------------------------------------------------------------------------

class TsonderKonfig : public QDialog {
    Q_OBJECT
  public:
    // Shows the dialog modally for the station at `address` with the door opener code `code` (read at
    // once when a code is given).
    static int open(QWidget* parent, const QString& address, const QString& code);

    TsonderKonfig(QWidget* parent, const QString& address, const QString& code,
                  uint16_t stationPort = net::kPortStationConfig, StationConfigTiming timing = {});
    ~TsonderKonfig() override;

    // Controls, by the names the program knows them by.
    QLabel* ipaddrLabel = nullptr;
    QPushButton* lesenButton = nullptr;
    QPushButton* schreibenButton = nullptr;
    QLineEdit* codeEdit = nullptr;
    QLabel* tueroeffnerCodeLabel = nullptr;
    QCheckBox* sendCodeBox = nullptr;
    QGroupBox* furLogikGruppe = nullptr;
    std::array<QRadioButton*, 4> RadioButton{};
    QGroupBox* rufAbbrechenGruppe = nullptr;
    QCheckBox* rufAbbrBox = nullptr;
    QCheckBox* verbEndBox = nullptr;
    QCheckBox* relais1Box = nullptr;
    QCheckBox* relais2Box = nullptr;
    QLabel* statusPanel = nullptr;
    QLabel* vorgangPanel = nullptr;
    QCheckBox* relayDTMFBox = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* vorgangLabel = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* schliessenButton = nullptr;
    QCheckBox* displayCheck = nullptr;
    QCheckBox* waehlBox = nullptr;
    std::array<QComboBox*, 4> ComboBox{};
    QProgressBar* waitBar = nullptr;  // moves while the station restarts

    bool geaendert = false;
    QString ipAddr;
    QString code;

    bool busy() const { return m_job && m_job->running(); }
    SonderSettings settings() const;
    void showSettings(const SonderSettings& s);

  public slots:
    void lesenButtonClick();
    void schreibenButtonClick();
    void codeEditChange(const QString& text);
    void rufAbbrBoxClick();
    void sendCodeBoxClick();
    void schliessenButtonClick();

  signals:
    // An exchange with the station ended (tests wait for it).
    void operationFinished(bool success);

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    enum class Panel { Busy, Success, Failed, Reboot, Ready };
    void FormShow();
    void FormClose();
    void setPanels(Panel process, bool running);
    void setSprache();
    bool mayClose();
    // Runs `work` with the station as a job; `done` gets its result, unless the window closed first.
    void run(std::function<bool(telefonKonfig&, JobContext&)> work, std::function<void(bool ok)> done);
    void finishRun(bool success, bool wasRead);
    void stopWorker();
    void updateRelayBoxes();

    uint16_t m_port;
    StationConfigTiming m_timing;
    std::shared_ptr<telefonKonfig> m_konfig;
    std::unique_ptr<Job> m_job;  // the read or write in progress, or the last one
    bool m_shown = false;
    bool m_closed = false;
    bool m_loading = false;
    QScrollArea* m_scroll = nullptr;
    QGroupBox* m_dtmfGroup = nullptr;
    QLabel* m_rebootNote = nullptr;
};

}  // namespace portvue
