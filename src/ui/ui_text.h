#pragma once
// Program text is UTF-8; the widgets take and give UTF-16. Conversion happens only here.
#include <QString>

#include <string>
#include <string_view>

namespace ui {

QString toUiText(std::string_view text);
std::string fromUiText(const QString& text);

} // namespace ui
