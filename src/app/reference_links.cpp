#include "app/reference_links.h"

namespace app {

std::shared_ptr<const references::KnownCodes> knownCodesOf(const catalogue::CatalogueModel& model) {
    auto known = std::make_shared<references::KnownCodes>();
    for (const catalogue::CatalogueEntry& entry : model.entries())
        if (entry.isAtlas())
            known->add(entry.code);
    return known;
}

std::string describeReference(const references::PageReference& link,
                              const catalogue::CatalogueEntry* atlas, bool fileThere) {
    std::string pages;
    if (link.firstPage > 0)
        pages = "第" + std::to_string(link.firstPage) +
                (link.lastPage > link.firstPage ? "-" + std::to_string(link.lastPage) : "") + "页";
    if (link.code.empty())
        return "转到本图集" + pages;
    const std::string where = link.code + (pages.empty() ? "" : " " + pages);
    std::string text;
    if (fileThere)
        text = "打开" + where;
    else if (atlas && !atlas->path.empty())
        text = where + "：图集文件不存在：" + atlas->path;
    else
        text = where + "：图集文件不存在，请将图集文件添加到Excel配置文件中。";
    if (atlas && !atlas->standing.current())
        text += "（该图集" + catalogue::standingNotice(atlas->standing) + "）";
    return text;
}

} // namespace app
