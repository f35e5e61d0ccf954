#pragma once
// TneueKamera, "Add camera": asks for a camera that discovery does not find by itself (name, address,
// port, type and, for a user-defined camera, the path of its Motion-JPEG stream). OK closes the window
// only when the entries pass the checks, in this order: a name, a valid address, a port from 1 to
// 65535, and an address and port that no configured or found device has yet. Each failing check is
// reported with its own text and the window stays open.
//
// Names and paths lose their control characters: a line break in a name would break the device
// list's captions, which are split at line breaks, and one in a path would end the request line of
// the stream request early.

#include <functional>
#include <memory>

#include "config/cfgTypes.h"
#include "ui/BannerDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace portvue {

class TManualConfig;

// The text without control characters (C0, DEL, C1).
QString withoutControlCharacters(const QString& text);

class TneueKamera : public BannerDialog {
    Q_OBJECT
  public:
    // `known` tells whether a device with the key "address:port" is configured or found already.
    explicit TneueKamera(std::function<bool(const QString& key)> known, QWidget* parent = nullptr);

    // The position of "user-defined" in the type list; only that type shows the path.
    static constexpr int kUserDefinedIndex = 8;
    // The device type of an entry of the type list (HikVision is not offered, so the last two entries
    // skip it).
    static TVideoServerType typeOfIndex(int index);

    // The text of the first check the entries fail, or an empty text when they pass.
    QString refusal() const;
    // The manual camera the entries describe.
    std::unique_ptr<TManualConfig> record() const;

    QLineEdit* kameraNameEdit = nullptr;
    QLineEdit* KameraIPEdit = nullptr;
    QLineEdit* KameraPortEdit = nullptr;
    QComboBox* kameraTypBox = nullptr;
    QLineEdit* pathEdit = nullptr;
    QLabel* pathLabel = nullptr;
    // Set when the window was closed without OK.
    bool cancel = false;

  public slots:
    void accept() override;
    void reject() override;
    void kameraTypBoxChange(int index);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The address as checked: four decimal parts, written without leading zeros.
    QString address() const;

    std::function<bool(const QString&)> m_known;
    QLabel* m_text = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_ipLabel = nullptr;
    QLabel* m_portLabel = nullptr;
    QLabel* m_typeLabel = nullptr;
};

}  // namespace portvue
