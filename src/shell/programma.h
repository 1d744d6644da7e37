#pragma once
// What main() does before and around the start-up entry: Italian texts for Qt's own
// dialogs and the user's regional settings.

class QApplication;
class QString;

namespace programma {
// Loads Qt's Italian translations (buttons "Sì", "No", the print dialogs).
void caricaTraduzioni(QApplication &app);
// The user's regional settings; a machine without any (the C locale) gets Italian ones.
void impostaLocale();
// The whole program: start-up from the program directory (the executable's own, in
// main), then the event loop. Returns the exit code.
int esegui(QApplication &app, const QString &dirprogramma);
}  // namespace programma
