#include "app/command_line.h"

#include "app/build_settings.h"
#include "catalogue/edition.h"

namespace app {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string page;
        if (argument == "--help" || argument == "-h")
            line.help = true;
        else if (argument == "--version" || argument == "-v")
            line.version = true;
        else if (argument == "--page" && i + 1 < arguments.size())
            page = arguments[++i];
        else if (argument.rfind("--page=", 0) == 0)
            page = argument.substr(7);
        else if (argument.rfind("-", 0) == 0 || !line.file.empty())
            line.error = "无法识别的参数：" + argument;
        else
            line.file = argument;
        if (!page.empty()) {
            const bool digits = page.find_first_not_of("0123456789") == std::string::npos;
            line.page = digits && page.size() <= 9 ? std::stoi(page) : 0;
            if (line.page < 1)
                line.error = "页码必须是正整数：" + page;
        } else if (argument == "--page") {
            line.error = "--page 后面需要页码";
        }
    }
    return line;
}

std::string helpText() {
    return "用法：folivane [图集.pdf] [--page 页码]\n"
           "  图集.pdf        启动时打开这个图集（程序已在运行时交给它打开）\n"
           "  --page 页码     打开到这一页\n"
           "  --help          显示这段说明\n"
           "  --version       显示版本\n";
}

std::string versionText() {
    const auto edition = catalogue::editionFromName(build::editionName);
    return "Folivane " + std::string(build::versionText) + " " +
           std::string(catalogue::profileOf(edition.value_or(catalogue::Edition::Power)).label) +
           "\n";
}

} // namespace app
