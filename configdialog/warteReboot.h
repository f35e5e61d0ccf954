#pragma once
// TrebootForm: the wait window while a video server's settings are written and the server reboots.
//
// Progress mode: a bar that the writing steps advance; the writer shows the window without blocking
// and frees it itself. Countdown mode: 30 seconds counted down once a second (tick every 990 ms); on
// the 30th tick the video block (TRebootSperre) is released and the window closes. The user cannot
// close the countdown earlier (close box and Escape are refused); only the program can, through
// finishNow(), when it quits or the dialog is torn down, so the video block is never left held.

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace portvue {

class TrebootForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kWaitSeconds = 30;
    static constexpr int kTickMs = 990;

    // `timerActivate`: countdown mode, else progress mode. `tickMs` is the countdown step.
    TrebootForm(QWidget* owner, bool timerActivate, int tickMs = kTickMs);
    ~TrebootForm() override;

    bool timerActivate() const { return m_timerActivate; }
    int waitTime() const { return m_waitTime; }
    bool mayClose() const { return m_mayClose; }

    // Progress mode: advances the bar by `step` (the steps of one run add up to 100).
    void advance(int step);
    int progress() const;

    // Ends the countdown at once as its last tick would (releases the video block, closes).
    void finishNow();

    QLabel* secondsLabel() const { return m_seconds; }
    QProgressBar* progressBar() const { return m_bar; }

  public slots:
    // One countdown step.
    void Timer1Timer();
    void reject() override;

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void setSprache();

    bool m_timerActivate;
    int m_waitTime = kWaitSeconds;
    bool m_mayClose = false;
    QLabel* m_banner = nullptr;
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_seconds = nullptr;
    QLabel* m_unit = nullptr;
    QTimer* m_timer = nullptr;
};

// The wait window while it exists (the process-wide `rebootForm`).
TrebootForm* rebootForm();

}  // namespace portvue
