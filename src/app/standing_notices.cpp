#include "app/standing_notices.h"

#include "catalogue/atlas_standing.h"
#include "ui/element_ids.h"
#include "ui/resources.h"
#include "ui/ui_text.h"

#include <QLabel>

namespace app {
namespace {

QString linkTo(const std::string& code) {
    const QString shown = ui::toUiText(code).toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">打开%1</a>").arg(shown);
}

bool replaced(const catalogue::CatalogueEntry* atlas) {
    return atlas && !atlas->standing.current() && !atlas->standing.replacedBy.empty();
}

} // namespace

StandingNotices::StandingNotices(QWidget* mainWindow,
                                 std::function<void(const std::string& code)> openCode)
    : mainWindow_(mainWindow) {
    for (int id : {ids::statusLink, ids::standingBanner})
        if (auto* label = ui::elementAs<QLabel>(mainWindow, id)) {
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
            QObject::connect(label, &QLabel::linkActivated, label,
                             [openCode](const QString& code) { openCode(ui::fromUiText(code)); });
        }
}

void StandingNotices::showStatusLink(const catalogue::CatalogueEntry* atlas) {
    auto* link = ui::elementAs<QLabel>(mainWindow_, ids::statusLink);
    if (!link)
        return;
    if (!replaced(atlas)) {
        link->hide();
        return;
    }
    link->setText(linkTo(atlas->standing.replacedBy));
    link->setAccessibleName(ui::toUiText("打开" + atlas->standing.replacedBy));
    link->show();
}

void StandingNotices::showOpenAtlas(const catalogue::CatalogueEntry* atlas) {
    auto* banner = ui::elementAs<QLabel>(mainWindow_, ids::standingBanner);
    if (!banner)
        return;
    if (!atlas || atlas->standing.current()) {
        banner->hide();
        return;
    }
    const std::string notice = "本图集" + catalogue::standingNotice(atlas->standing) + "。";
    QString text = ui::toUiText(notice).toHtmlEscaped();
    if (replaced(atlas))
        text += QStringLiteral(" ") + linkTo(atlas->standing.replacedBy);
    banner->setText(text);
    banner->setAccessibleDescription(ui::toUiText(notice));
    banner->show();
}

std::string withStanding(const catalogue::CatalogueEntry& atlas, const std::string& status) {
    const std::string notice = catalogue::standingNotice(atlas.standing);
    return notice.empty() ? status : atlas.code + notice + "。" + status;
}

} // namespace app
