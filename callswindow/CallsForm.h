#pragma once
// TCallsForm, the "Calls" window: the call history, newest first, each call with the thumbnail of its
// first picture, its time, its door station and what happened; filtered by door station and day. A
// call's recording opens in the player at its start; calls can be deleted from the list (their
// pictures and recordings stay where they are). Opened from the tray's "Calls…" (one at a time) or
// from a missed call's desktop notification, then at that call.

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace portvue {

class CallHistory;
struct CallRecord;

// What happened to a call, in the current language ("Door opened", "Missed", ...).
QString callOutcomeText(const CallRecord& r);

class TCallsForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kThumbnailHeight = 72;

    explicit TCallsForm(CallHistory& history, QWidget* parent = nullptr);

    // Reads the history again, keeping the filter and the selected call.
    void reload();
    // Selects the call with history row `row`, showing every station and day when the filter hid it.
    void showCall(qint64 row);
    // The row of the selected call, 0 when none.
    qint64 selectedCall() const;

    // Opens a recording in the player (set by the program).
    std::function<void(const QString& recording)> playRecording;

    QLabel* stationLabel = nullptr;
    QComboBox* stationBox = nullptr;
    QLabel* dayLabel = nullptr;
    QComboBox* dayBox = nullptr;
    QTreeWidget* list = nullptr;
    QPushButton* playBtn = nullptr;
    QPushButton* deleteBtn = nullptr;
    QPushButton* closeBtn = nullptr;

  public slots:
    void playSelected();
    void deleteSelected();

  private:
    void retranslate();
    void fillFilters();
    void fillList(qint64 keepRow);
    void updateButtons();

    CallHistory& m_history;
};

}  // namespace portvue
