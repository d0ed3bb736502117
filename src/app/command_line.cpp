/*
 * Turns the argument list into a CommandLine and provides the help and version texts. Parsing is
 * one pass: print options with a value take the next argument, flags set fields, --page takes a
 * number, and one bare argument becomes the file. An error never stops the pass; a later error
 * replaces an earlier message, so line.error holds the last one.
 */
#include "app/command_line.h"

#include "app/build_settings.h"
#include "catalogue/edition.h"

namespace app {

namespace {

// The print options that take a value, and where it goes.
std::string* printValue(PrintCommand& print, const std::string& option) {
    // A null return means the argument is none of these options.
    const std::pair<const char*, std::string*> options[] = {
        {"--pages", &print.pages},    {"--printer", &print.printer}, {"--paper", &print.paper},
        {"--scale", &print.scale},    {"--overlap", &print.overlap}, {"--copies", &print.copies},
        {"--print-to", &print.target}};
    for (const auto& [name, value] : options)
        if (option == name)
            return value;
    return nullptr;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string page;
        if (std::string* value = printValue(line.print, argument)) {
            // When the option is the last argument, the field is left as it was and an error is
            // set; among these options, only --print-to also asks to print.
            if (i + 1 < arguments.size())
                *value = arguments[++i];
            else
                line.error = argument + " 后面需要一个值";
            line.print.asked = line.print.asked || argument == "--print-to";
            continue;
        }
        if (argument == "--print") {
            line.print.asked = true;
            // Takes the next argument as the file only when it does not start with '-'. In --print
            // --pages 2 a.pdf, a.pdf is left to the bare-argument branch.
            if (i + 1 < arguments.size() && arguments[i + 1].rfind("-", 0) != 0) {
                if (!line.file.empty())
                    line.error = "无法识别的参数：" + arguments[i + 1];
                line.file = arguments[++i];
            }
        } else if (argument == "--fit") {
            line.print.fit = true;
        } else if (argument == "--tile") {
            line.print.tile = true;
        } else if (argument == "--help" || argument == "-h")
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
            // Only plain digits up to nine characters long go to stoi, so it cannot throw; '0',
            // '-3' or '12a' give 0 and an error. --page= with nothing after it sets no page and no
            // error.
            const bool digits = page.find_first_not_of("0123456789") == std::string::npos;
            line.page = digits && page.size() <= 9 ? std::stoi(page) : 0;
            if (line.page < 1)
                line.error = "页码必须是正整数：" + page;
        } else if (argument == "--page") {
            // A trailing --page has already set the unrecognised-argument error above; this
            // message replaces it.
            line.error = "--page 后面需要页码";
        }
    }
    return line;
}

std::string helpText() {
    return "用法：folivane [图集.pdf] [--page 页码]\n"
           "  图集.pdf        启动时打开这个图集（程序已在运行时交给它打开）\n"
           "  --page 页码     打开到这一页\n"
           "或者：folivane --print 图集.pdf [--pages 3,5-8] [--printer 打印机] [--paper A3]\n"
           "               [--fit | --scale 1:1 | --scale 50%] [--tile] [--overlap 毫米]\n"
           "               [--copies 份数] [--print-to 输出.pdf]\n"
           "  --print         不开窗口，打印图集（不写 --pages 时打印全部页）\n"
           "  --paper         纸张：A4、A3、A2、A1、A0、Letter 或 宽x高mm（默认 A4）\n"
           "  --fit           缩放到纸张大小（默认）\n"
           "  --scale         按图纸原大的比例：1:1、1:2 或 50%\n"
           "  --tile          比例放不下时分成几张打印，相邻两张重叠 --overlap 毫米（默认 10）\n"
           "  --print-to      把打印图纸写成 PDF 文件，不送打印机\n"
           "  --help          显示这段说明\n"
           "  --version       显示版本\n";
}

std::string versionText() {
    // An unknown edition name falls back to the Power profile's label.
    const auto edition = catalogue::editionFromName(build::editionName);
    return "Folivane " + std::string(build::versionText) + " " +
           std::string(catalogue::profileOf(edition.value_or(catalogue::Edition::Power)).label) +
           "\n";
}

} // namespace app
