// Texts Portvue shows beyond the original catalogue (numbers 1..232), in the same four languages.
// Numbers start at 1000 and are grouped by the part of the program that shows them; each group
// keeps to its own range so that work on different windows never collides:
//   1000..1099  application shell, tray, shared notices     1100..1199  configuration dialog
//   1200..1299  surveillance window                          1300..1399  recording player
//   1400..1499  streams, recordings, settings file           1500..1599  door window
// Rows are sorted by number within a group; columns German, English, French, Dutch, as in the
// catalogue. Add a name for each number to MessageIds.h.
#include "l10n/addedTexts.h"

namespace portvue::l10n_detail {

// clang-format off
const AddedText kAddedTexts[] = {
    // ---- application shell, tray, shared notices (1000..1099)
    {1000,
     {"Der Autostart-Eintrag konnte nicht geschrieben werden:\n%1\n\n%2",
      "The autostart entry could not be written:\n%1\n\n%2",
      "L'entrée de démarrage automatique n'a pas pu être écrite :\n%1\n\n%2",
      "De autostartvermelding kon niet worden geschreven:\n%1\n\n%2"}},

    // ---- configuration dialog (1100..1199)

    // ---- surveillance window (1200..1299)

    // ---- recording player (1300..1399)

    // ---- streams, recordings, settings file (1400..1499)

    // ---- door window (1500..1599)

};
// clang-format on

const int kAddedTextCount = static_cast<int>(sizeof(kAddedTexts) / sizeof(kAddedTexts[0]));

}  // namespace portvue::l10n_detail
