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
    : statusLink_(ui::elementAs<QLabel>(mainWindow, ids::statusLink)),
      banner_(ui::elementAs<QLabel>(mainWindow, ids::standingBanner)) {
    for (QLabel* label : {statusLink_.data(), banner_.data()})
        if (label) {
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
            QObject::connect(label, &QLabel::linkActivated, label,
                             [openCode](const QString& code) { openCode(ui::fromUiText(code)); });
        }
}

void StandingNotices::showStatusLink(const catalogue::CatalogueEntry* atlas) {
    if (!statusLink_)
        return;
    if (!replaced(atlas)) {
        statusLink_->hide();
        return;
    }
    statusLink_->setText(linkTo(atlas->standing.replacedBy));
    statusLink_->setAccessibleName(ui::toUiText("打开" + atlas->standing.replacedBy));
    statusLink_->show();
}

void StandingNotices::showOpenAtlas(const catalogue::CatalogueEntry* atlas) {
    if (!banner_)
        return;
    if (!atlas || atlas->standing.current()) {
        banner_->hide();
        return;
    }
    const std::string notice = "本图集" + catalogue::standingNotice(atlas->standing) + "。";
    QString text = ui::toUiText(notice).toHtmlEscaped();
    if (replaced(atlas))
        text += QStringLiteral(" ") + linkTo(atlas->standing.replacedBy);
    banner_->setText(text);
    banner_->setAccessibleDescription(ui::toUiText(notice));
    banner_->show();
}

std::string withStanding(const catalogue::CatalogueEntry& atlas, const std::string& status) {
    const std::string notice = catalogue::standingNotice(atlas.standing);
    return notice.empty() ? status : atlas.code + notice + "。" + status;
}

} // namespace app
