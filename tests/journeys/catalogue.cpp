// journey-catalogue: every text of the message catalogue, one JSON array a line:
// [number, German, English, French, Dutch]. The language journey tells English left in a German
// window by these texts.

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

#include "l10n/sprachen.h"

int main() {
    using namespace portvue;
    QList<int> numbers;
    for (int n = kFirstMessage; n <= kLastMessage; ++n)
        if (catalogueHas(n)) numbers << n;
    numbers << addedMessageNumbers();
    for (int n : numbers) {
        QJsonArray line{n};
        for (TSprachenTyp l : {lang_de, lang_en, lang_fr, lang_nl}) line.append(catalogueText(n, l));
        std::puts(QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    }
    return 0;
}
