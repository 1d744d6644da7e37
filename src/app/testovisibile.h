#pragma once
// Text from outside (a spot's comment, a section's name from a list, a call from a log)
// shown in a list, printed on a label or in a report. Invisible format characters would
// change what the reader sees: a right-to-left override turns the rest of a label around,
// an isolate or a zero-width mark hides or reorders a call. The stored text is never
// changed; only what is shown loses them.

#include <QString>
#include <QStringView>

// The text without Unicode format characters (general category Cf: the bidirectional
// embeddings, overrides, isolates and marks, zero-width characters, the BOM, soft hyphen)
// and without C0/C1 control characters other than tab and line breaks.
QString testoVisibile(QStringView testo);
// True when testoVisibile would change the text.
bool haControlli(QStringView testo);
