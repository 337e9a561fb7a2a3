// The converters' missing-figure messages, as they print them.
#include "core/typeset/ConverterLogIssues.h"

#include <array>
#include <string>
#include <string_view>

namespace zd {

namespace {

// A message by its text up to the figure's name and what follows the name; the issue reads the
// program's name, `shown` and the figure's name.
struct ConverterFigureMessage {
  std::string_view lead;
  std::string_view tail;
  std::string_view shown;
};

// dvips: "dvips: Could not find figure file NAME; continuing." (after a line feed, or at the end
// of the page marker it was printing).
constexpr std::array<ConverterFigureMessage, 1> kDviPsMessages{{
    {"dvips: Could not find figure file ", "; continuing.", "dvips: Could not find figure file "},
}};

// dvipdfmx stops ("fatal"); under its old name dvipdfm it warns and goes on.
constexpr std::array<ConverterFigureMessage, 4> kDviPdfMessages{{
    {"dvipdfmx:fatal: Image inclusion failed. Could not find file: ", "", "dvipdfmx: Could not find figure file "},
    {"dvipdfmx:warning: Image inclusion failed. Could not find file: ", "", "dvipdfmx: Could not find figure file "},
    {"dvipdfm:fatal: Image inclusion failed. Could not find file: ", "", "dvipdfm: Could not find figure file "},
    {"dvipdfm:warning: Image inclusion failed. Could not find file: ", "", "dvipdfm: Could not find figure file "},
}};

// The figure's name when the line holds the message, else empty.
std::string_view converterFigureIn(std::string_view line, ConverterFigureMessage const& message) {
  size_t const at = line.find(message.lead);
  if (at == std::string_view::npos) {
    return {};
  }
  std::string_view name = line.substr(at + message.lead.size());
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) {
    name.remove_suffix(1);
  }
  if (!message.tail.empty() && name.ends_with(message.tail)) {
    name.remove_suffix(message.tail.size());
  }
  return name;
}

template <size_t N>
void converterCollect(std::string_view log, std::array<ConverterFigureMessage, N> const& messages,
                      std::vector<std::shared_ptr<ZendriTypesetIssue>>& issues) {
  while (!log.empty()) {
    size_t const end = log.find('\n');
    std::string_view const line = log.substr(0, end);
    log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
    for (auto const& message : messages) {
      std::string_view const name = converterFigureIn(line, message);
      if (name.empty()) {
        continue;
      }
      std::string const text = std::string(message.shown) + std::string(name);
      issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
          hxt::kError, hxc::String(text.c_str()), -1, -1, hxc::String()));
      break;
    }
  }
}

} // namespace

std::vector<std::shared_ptr<ZendriTypesetIssue>> converterLogIssues(TexTool tool, hxc::String const& log) {
  std::vector<std::shared_ptr<ZendriTypesetIssue>> issues;
  std::string const text = log.getStdString();
  switch (tool) {
  case TexToolDviPs: converterCollect(text, kDviPsMessages, issues); break;
  case TexToolDviPdf:
  case TexToolDviPdfmx: converterCollect(text, kDviPdfMessages, issues); break;
  default: break;
  }
  return issues;
}

} // namespace zd
