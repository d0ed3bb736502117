#pragma once
// The toolkit's own texts (file dialogs, standard buttons, context menus of text boxes) in the
// program's language: Chinese of the user's region where the user reads Chinese, else Chinese
// of China, like every text of the program's own.
#include <QLocale>

namespace ui {

// The locale the toolkit speaks for a user whose system locale is `system`.
QLocale toolkitLocale(const QLocale& system);
// Loads and installs the toolkit's translations once; false when none were found (the toolkit
// then speaks English, and the log says why).
bool installToolkitTranslations();

} // namespace ui
