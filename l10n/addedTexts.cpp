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

    // The tray's state, the window that stands in for a missing tray, the question before closing.
    {1050,
     {"Türrufe sind angehalten",
      "Door calls are suspended",
      "Les appels de porte sont suspendus",
      "Deuroproepen zijn onderbroken"}},
    {1051,
     {"Rufe während der Pause: %1",
      "Rings while suspended: %1",
      "Appels pendant la suspension : %1",
      "Oproepen tijdens de onderbreking: %1"}},
    {1052,
     {"Keine Türrufe: UDP-Port %1 lässt sich nicht öffnen, ein anderes Programm belegt ihn.",
      "No door calls: UDP port %1 cannot be opened, another program is using it.",
      "Aucun appel de porte : le port UDP %1 ne peut pas être ouvert, un autre programme l'utilise.",
      "Geen deuroproepen: UDP-poort %1 kan niet worden geopend, een ander programma gebruikt hem."}},
    {1053,
     {"Belegt von: %1",
      "Used by: %1",
      "Utilisé par : %1",
      "Gebruikt door: %1"}},
    {1054,
     {"Türrufe werden wieder empfangen.",
      "Door calls are received again.",
      "Les appels de porte sont de nouveau reçus.",
      "Deuroproepen worden weer ontvangen."}},
    {1055,
     {"Wartende Rufe: %1",
      "Calls waiting: %1",
      "Appels en attente : %1",
      "Wachtende oproepen: %1"}},
    {1056,
     {"%1 beenden?\n\nTürrufe werden auf diesem Computer dann nicht mehr angezeigt.",
      "Close %1?\n\nDoor calls will then no longer be shown on this computer.",
      "Fermer %1 ?\n\nLes appels de porte ne seront alors plus affichés sur cet ordinateur.",
      "%1 afsluiten?\n\nDeuroproepen worden dan niet meer op deze computer getoond."}},
    {1057,
     {"Diese Arbeitsoberfläche hat keinen Infobereich. %1 läuft weiter und zeigt Türrufe an; das Menü "
      "finden Sie hier.",
      "This desktop has no notification area. %1 keeps running and shows door calls; its menu is here.",
      "Ce bureau n'a pas de zone de notification. %1 continue de fonctionner et affiche les appels de "
      "porte ; son menu se trouve ici.",
      "Dit bureaublad heeft geen systeemvak. %1 blijft actief en toont deuroproepen; het menu vindt u "
      "hier."}},
    {1058,
     {"Während der Pause kamen %1 Rufe.",
      "%1 rings arrived while door calls were suspended.",
      "%1 appels sont arrivés pendant la suspension.",
      "Tijdens de onderbreking kwamen %1 oproepen binnen."}},
    {1059,
     {"Hilfe",
      "Help",
      "Aide",
      "Help"}},

    // ---- configuration dialog (1100..1199)

    // ---- surveillance window (1200..1299)

    // ---- recording player (1300..1399)
    {1300,
     {"Bilddateien (*.jpg)",
      "Picture files (*.jpg)",
      "Fichiers image (*.jpg)",
      "Afbeeldingsbestanden (*.jpg)"}},
    {1301,
     {"Videodateien (*.avi)",
      "Video files (*.avi)",
      "Fichiers vidéo (*.avi)",
      "Videobestanden (*.avi)"}},
    {1302,
     {"Wiedergabe",
      "Play",
      "Lecture",
      "Afspelen"}},
    {1303,
     {"Stopp",
      "Stop",
      "Arrêt",
      "Stoppen"}},
    {1304,
     {"Position",
      "Position",
      "Position",
      "Positie"}},
    {1305,
     {"Geschwindigkeit",
      "Speed",
      "Vitesse",
      "Snelheid"}},
    {1306,
     {"Beginn",
      "Start",
      "Début",
      "Begin"}},
    {1307,
     {"Ende",
      "End",
      "Fin",
      "Einde"}},
    {1308,
     {"Zeit des angezeigten Bildes",
      "Time of the frame shown",
      "Heure de l'image affichée",
      "Tijd van het getoonde beeld"}},
    {1309,
     {"Bild",
      "Frame",
      "Image",
      "Beeld"}},
    {1310,
     {"Video wird exportiert",
      "Exporting video",
      "Exportation de la vidéo",
      "Video wordt geëxporteerd"}},
    {1311,
     {"Die Aufzeichnung konnte nicht geöffnet werden:\n%1",
      "The recording could not be opened:\n%1",
      "L'enregistrement n'a pas pu être ouvert :\n%1",
      "De opname kon niet worden geopend:\n%1"}},
    {1312,
     {"Die Wiedergabe wurde angehalten:\n%1",
      "Playback stopped:\n%1",
      "La lecture a été interrompue :\n%1",
      "Het afspelen is gestopt:\n%1"}},
    {1313,
     {"Das Bild konnte nicht gespeichert werden:\n%1",
      "The picture could not be saved:\n%1",
      "L'image n'a pas pu être enregistrée :\n%1",
      "De afbeelding kon niet worden opgeslagen:\n%1"}},
    {1314,
     {"Kein installierter Video-Codec kann AVI-Dateien schreiben.",
      "No installed video codec can write AVI files.",
      "Aucun codec vidéo installé ne peut écrire de fichiers AVI.",
      "Geen geïnstalleerde videocodec kan AVI-bestanden schrijven."}},
    {1315,
     {"Der Export wurde nach %2 von %3 Bildern abgebrochen:\n%1",
      "The export stopped after %2 of %3 frames:\n%1",
      "L'exportation s'est arrêtée après %2 images sur %3 :\n%1",
      "Het exporteren is gestopt na %2 van %3 beelden:\n%1"}},

    // ---- streams, recordings, settings file (1400..1499)

    // ---- door window (1500..1599)

};
// clang-format on

const int kAddedTextCount = static_cast<int>(sizeof(kAddedTexts) / sizeof(kAddedTexts[0]));

}  // namespace portvue::l10n_detail
