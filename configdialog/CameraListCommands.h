#pragma once
// The context menu of the door intercom page's device list: "Add camera", "Rename camera", "Enter
// path to MJPEG-Video-Stream" and "Delete entry" (for cameras entered by hand).
//
// Rename and path reach everything that knows the camera: its configuration record, the listener's
// device (under the listener's lock), its surveillance record (and then the surveillance window,
// which rebuilds its tiles) and, for a camera entered by hand, its manual record, so the change
// outlives the next start. A new name that another camera or device already shows is refused, as two
// tiles or two list entries with one name could not be told apart.

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace portvue {

class TkonfigForm;
class TDeviceListView;

class TCameraListMenu : public QObject {
    Q_OBJECT
  public:
    TCameraListMenu(TkonfigForm& form, TDeviceListView& list);

    // Prepares the items for the list's selection (the menu is then shown by the caller).
    void ListView2ContextPopup();

    QMenu* menu() const { return m_menu; }
    QAction* kameraHinzufuegen = nullptr;
    QAction* kameraUmbenennen1 = nullptr;
    QAction* pfadAendern = nullptr;
    QAction* kameraEntfernen = nullptr;
    // The key of the device the menu was opened on.
    QString cameraToDel;

  public slots:
    void kameraHinzufuegenClick();
    void kameraUmbenennen1Click();
    void pfadAendernClick();
    void kameraEntfernenClick();

  private:
    // Another camera or device than `key` that is shown as `name`.
    bool nameTaken(const QString& key, const QString& name) const;
    void tellSurveillanceWindow();

    TkonfigForm& m_form;
    TDeviceListView& m_list;
    QMenu* m_menu = nullptr;
};

}  // namespace portvue
