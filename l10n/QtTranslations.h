#pragma once
// Qt's own texts (the standard buttons of message boxes, the file dialogs, the context menus of entry
// fields) in the program's language, from Qt's translation catalogues (Debian package
// qt6-translations-l10n). Without them a German user would meet "Cancel" and "Save as" in an otherwise
// German program.

#include <QLocale>
#include <QString>

#include "l10n/Language.h"

namespace portvue {

// Installs Qt's translations for `lang` into the running application, replacing those of an earlier
// language. English needs none. Returns false when the catalogue is missing (Qt's texts then stay
// English).
bool useQtTranslations(TSprachenTyp lang);

// Dates and times in the program's language: the desktop's own conventions when the desktop speaks
// that language (a Swiss German desktop keeps its formats), otherwise those of the language's main
// country. Safe on any thread.
QLocale languageLocale(TSprachenTyp lang = currentLanguage());

// The catalogue name for a language ("qtbase_de", ...), and the folder Qt's catalogues are read from.
QString qtTranslationName(TSprachenTyp lang);
QString qtTranslationFolder();

}  // namespace portvue
