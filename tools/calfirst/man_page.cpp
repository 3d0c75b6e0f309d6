#include "man_page.h"

#include <sstream>

namespace calfirst_tool {
namespace {

// Text as roff shows it: backslashes and leading dots or quotes escaped.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            if (lineStart && (c == '.' || c == '\'')) out += "\\&";
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

void Options(const CLI::App& app, std::ostringstream& page) {
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional()) continue;
        std::string type = option->get_type_name();
        page << ".TP\n.B " << Roff(option->get_name(false, true));
        if (!type.empty() && option->get_expected_max() > 0) page << " \\fI" << Roff(type) << "\\fR";
        page << "\n" << Roff(option->get_description()) << "\n";
    }
}

// The footer's paragraphs, each its own .PP.
void Paragraphs(const std::string& text, std::ostringstream& page) {
    std::istringstream lines(text);
    bool open = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            open = false;
            continue;
        }
        if (!open) page << ".PP\n";
        open = true;
        page << Roff(line) << "\n";
    }
}

}  // namespace

std::string ManPage(const CLI::App& tool, const CLI::App& review, const std::string& version) {
    std::ostringstream page;
    page << ".TH CALFIRST 1 \"\" \"calfirst " << version << "\" \"User Commands\"\n"
         << ".SH NAME\ncalfirst \\- first arrivals of wave trains in recorded waveforms\n"
         << ".SH SYNOPSIS\n.B calfirst\n[\\fIOPTIONS\\fR] \\fIFILE\\fR...\n.br\n"
         << ".B calfirst review\n[\\fIOPTIONS\\fR] \\fIFILE\\fR...\n"
         << ".SH DESCRIPTION\n" << Roff(tool.get_description()) << "\n";
    Paragraphs(tool.get_footer(), page);
    page << ".SH OPTIONS\n";
    Options(tool, page);
    page << ".SH CALFIRST REVIEW\n" << Roff(review.get_description()) << "\n.PP\nIts options:\n";
    Options(review, page);
    page << ".SH SEE ALSO\nThe documentation in docs/ of the calfirst sources: docs/tool.md, docs/review.md.\n";
    return page.str();
}

}  // namespace calfirst_tool
