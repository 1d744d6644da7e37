#pragma once
// The region of each province code that a section list may hold: the current codes and
// those of provinces since merged or renamed (FO, PS, CI, VS, OG, OT).

#include <QString>
#include <QStringList>

namespace mappa {

// The twenty regions, north to south.
const QStringList &regioni();
// The region of a province code (letter case and blanks around it do not matter); empty
// text for a code that is no Italian province.
QString regioneDi(const QString &provincia);

}  // namespace mappa
