/*
 * Declares number and text options that check their input while CLI11 parses, and renders help for
 * the program and its subcommands. Decimal and hexadecimal options share one builder, which
 * attaches a validator and a storing callback that use the same parser, so text the validator
 * refuses never reaches the target. Targets are held by reference and must outlive parsing. Help
 * for the whole program is put together from the single-command help, down to nested subcommands.
 */
#include "CliOptions.h"

#include <cstdio>

#include "EffectLibrary.h"

namespace zelmfx {
namespace {

std::string Bound(long long v, bool hex) {
    char text[32];
    if (hex)
        std::snprintf(text, sizeof(text), "0x%llx", v);
    else
        std::snprintf(text, sizeof(text), "%lld", v);
    return text;
}

CLI::Option* AddNumber(CLI::App* app, const std::string& name, long long& target, long long lo,
                       long long hi, bool hex, const std::string& help) {
    auto parse = [hex](const std::string& text, long long& v) {
        return hex ? ParseHex(text, v) : ParseInt(text, v);
    };
    const std::string range = "[" + Bound(lo, hex) + " - " + Bound(hi, hex) + "]";
    // Taking the value as a string hands the raw text to our parser instead of CLI11's own number
    // conversion.
    CLI::Option* opt = app->add_option_function<std::string>(
        name,
        [&target, parse](const std::string& text) {
            long long v = 0;
            if (parse(text, v))
                target = v;
        },
        help);
    // An empty result means accepted; other text becomes the error message. Both bounds are
    // inclusive, and the range doubles as the validator's description.
    opt->check(CLI::Validator(
        [parse, lo, hi, range, hex](std::string& text) -> std::string {
            long long v = 0;
            if (!parse(text, v))
                return std::string(hex ? "not a hexadecimal number: " : "not a whole number: ") +
                       text;
            if (v < lo || v > hi)
                return text + " is not in " + range;
            return std::string();
        },
        range));
    opt->type_name(hex ? "HEX" : "N");
    // The default is read from target at this moment, so the caller must set it before declaring
    // the option.
    opt->default_str(Bound(target, hex));
    return opt;
}

}  // namespace

bool ParseHex(const std::string& text, long long& out) {
    std::string digits = text;
    // Only a prefix with digits after it is removed: "0x1F" becomes "1F" and yields 31, while a
    // bare "0x" keeps its x and is refused below. On failure out is left untouched.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // Eight digits cap the value at 0xffffffff, which fits even a 32-bit unsigned long, so stoul
    // cannot throw. The character check also refuses the signs and spaces stoul would accept.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    out = static_cast<long long>(std::stoul(digits, nullptr, 16));
    return true;
}

CLI::Option* AddInt(CLI::App* app, const std::string& name, long long& target, long long lo,
                    long long hi, const std::string& help) {
    return AddNumber(app, name, target, lo, hi, false, help);
}

CLI::Option* AddHex(CLI::App* app, const std::string& name, long long& target, long long lo,
                    long long hi, const std::string& help) {
    return AddNumber(app, name, target, lo, hi, true, help);
}

CLI::Option* AddText(CLI::App* app, const std::string& name, std::string& target,
                     const std::string& help) {
    CLI::Option* opt = app->add_option(name, target, help);
    opt->check(CLI::Validator(
        [](std::string& text) { return text.empty() ? std::string("may not be empty") : ""; }, ""));
    return opt;
}

std::string HelpOf(const CLI::App& app, const std::string& name) {
    // The formatter directly: App::help would describe the subcommand chosen
    // on this command line instead.
    return app.get_formatter()->make_help(&app, name, CLI::AppFormatMode::Normal);
}

std::string AllHelp(const CLI::App& program) {
    std::string text = HelpOf(program, "zelmfx");
    // The empty filter selects every declared subcommand; calling without an argument would return
    // those parsed from the command line.
    for (const CLI::App* sub : program.get_subcommands({})) {
        const std::string name = "zelmfx " + sub->get_name();
        text += "\n" + HelpOf(*sub, name);
        for (const CLI::App* nested : sub->get_subcommands({}))
            text += "\n" + HelpOf(*nested, name + " " + nested->get_name());
    }
    return text;
}

}  // namespace zelmfx
