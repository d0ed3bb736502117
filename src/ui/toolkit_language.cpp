/*
 * Chooses the locale for the toolkit's built-in texts and installs the matching qtbase translation
 * from the toolkit's translations folder.
 */
#include "ui/toolkit_language.h"

#include "ui/ui_text.h"
#include "util/trace.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace ui {

// Any Chinese locale is kept whole, script and region included. Every other language maps to
// Simplified Chinese of China.
QLocale toolkitLocale(const QLocale& system) {
    if (system.language() == QLocale::Chinese)
        return system;
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

// The function-local static runs the lambda once, so later calls return the first result without
// loading again, even after a failure. The default locale is set before the load, whether or not
// the load works.
bool installToolkitTranslations() {
    static const bool installed = [] {
        const QLocale locale = toolkitLocale(QLocale::system());
        QLocale::setDefault(locale);
        auto translator = std::make_unique<QTranslator>();
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            util::traceMessage("界面工具包的中文翻译没有找到，对话框按钮将显示英文：" +
                               fromUiText(folder) + "/qtbase_" + fromUiText(locale.name()) + ".qm");
            return false;
        }
        // Owned by the application object, which outlives every window.
        translator->setParent(QCoreApplication::instance());
        QCoreApplication::installTranslator(translator.release());
        return true;
    }();
    return installed;
}

} // namespace ui
