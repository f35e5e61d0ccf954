#pragma once
// One page of the configuration dialog. The dialog (TkonfigForm) is only a shell: it owns the tabs,
// the buttons, the device list rebuild and the rules of saving and closing; everything a page shows
// and stores is the page's own class, plugged into one of the five tab slots.
//
// Life of a page, all on the GUI thread:
//   created       by konfigPages() (KonfigPages.h), with the dialog as its context
//   setSprache()  every caption in the given language; called before the first load() and again
//                 when the user applies a new language
//   load()        fills the controls from the configuration, once, when the dialog is shown
//   devicesChanged()
//                 after every rebuild of the device lists (throttled by the shell to one per 5 s),
//                 with copies of what the listener knows; the page never keeps listener objects
//   appMessage()  the other notifications the main window forwards (door stations, gateways, relay
//                 state); the page reads the current state itself
//   saveAlways()  on every "Save configuration" / OK, whichever page is shown (settings whose
//                 controls sit on this page but that are always stored)
//   save()        when "Save configuration" / OK is pressed while this page is shown and it saves
//                 on its own (savesOnItsOwn()). The pages that do not save on their own ("Common
//                 setup", "Videoserver setup", "Gateways") are stored together by the shell: the
//                 common settings, then the adoption of the selected video server
//   changed()     whether the page holds edits that were not stored yet
//   discard()     the dialog is cancelled: what the page stored at once since the last save (as the
//                 surveillance tiles are) is put back
//   release()     the dialog closes: free selections and copies (no configuration change)
//
// A save answers Saved, Stopped (the user declined a question; the save ends quietly) or Refused (a
// check failed; the shell then keeps the dialog open on OK). Pages report errors themselves through
// prompts(), in the dialog's language (TkonfigForm::text). Long device operations go through the
// shell's run guard (TkonfigForm::beginDeviceRun), so that closing the dialog or quitting the
// program cancels them cleanly.
//
// A new page gets a slot in KonfigTab and is created in createKonfigPages() (KonfigPages.cpp).

#include <QWidget>
#include <vector>

#include "appmsg/AppEvent.h"
#include "configdialog/DeviceList.h"
#include "l10n/Language.h"

namespace portvue {

class TkonfigForm;

enum class SaveResult { Saved, Stopped, Refused };

// The tab slots, in tab order. A page states its slot (tab()); createKonfigPages() (KonfigPages.cpp)
// creates the pages. Two pages in one slot stop the program at once: a page that silently took
// another's place would hide that page's settings.
enum class KonfigTab { Common, VideoServer, Gateways, DoorIntercoms, Surveillance, Calls, SmartHome };

// Where a page for `slot` goes among the tabs of the slots `taken` (in tab order): its tab index, or
// -1 when the slot is taken.
int konfigTabIndex(const std::vector<KonfigTab>& taken, KonfigTab slot);

class KonfigPage : public QWidget {
    Q_OBJECT
  public:
    explicit KonfigPage(TkonfigForm& form, QWidget* parent = nullptr) : QWidget(parent), m_form(form) {}
    ~KonfigPage() override = default;

    virtual KonfigTab tab() const = 0;
    // The tab caption in the current language.
    virtual QString caption() const = 0;

    virtual void setSprache(TSprachenTyp language) = 0;
    virtual void load() = 0;
    virtual void devicesChanged(const DeviceSnapshot& devices) { Q_UNUSED(devices); }
    virtual void appMessage(AppMessage message, int param) {
        Q_UNUSED(message);
        Q_UNUSED(param);
    }
    virtual SaveResult saveAlways() { return SaveResult::Saved; }
    virtual bool savesOnItsOwn() const { return false; }
    virtual SaveResult save() { return SaveResult::Saved; }
    virtual bool changed() const { return false; }
    // The dialog is cancelled: what the page changed at once since the last save goes back.
    virtual void discard() {}
    virtual void release() {}

    // The page keeps the "Videoserver setup" page and the sensitivity panel visible although no video
    // server was found (the gateway page does while it lists a gateway).
    virtual bool holdsServerPageOpen() const { return false; }
    // Whether the tab is shown at all (the gateway page hides until a gateway is found).
    virtual bool tabVisible() const { return true; }

  signals:
    // The page wants the shell to re-evaluate which tabs are shown.
    void visibilityChanged();

  protected:
    TkonfigForm& form() const { return m_form; }

  private:
    TkonfigForm& m_form;
};

}  // namespace portvue
