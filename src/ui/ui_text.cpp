#include "ui/ui_text.h"

namespace ui {

QString toUiText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromUiText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Text ends at its first NUL, as the widgets' own texts do.
    const qsizetype end = bytes.indexOf('\0');
    return std::string(bytes.constData(), end < 0 ? bytes.size() : end);
}

} // namespace ui
