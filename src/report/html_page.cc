#include "report/html_page.h"

#include <algorithm>

#include "report/cp437.h"

namespace quorvine::report {
namespace {

constexpr std::string_view kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'; img-src data:\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n";

// The board's sixteen colours, in ANSI order.
constexpr std::string_view kPalette[16] = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

constexpr std::string_view kStyle =
    "body{background:#202024;color:#e4e4e4;font-family:sans-serif;margin:1em 2em}\n"
    "h1{font-size:1.4em}h2{font-size:1.1em;margin:.2em 0}\n"
    "pre,code{font-family:'DejaVu Sans Mono','Cascadia "
    "Mono',Consolas,monospace}code{white-space:pre}\n"
    "pre.screen{background:#000;color:#aaa;line-height:1;font-size:16px;margin:0;padding:4px;"
    "white-space:pre;display:inline-block}\n"
    "table{border-collapse:collapse}td,th{padding:1px 8px;text-align:left;vertical-align:top}\n"
    "td.n{text-align:right}tbody tr:nth-child(odd){background:#2c2c32}\n"
    "section.d{border-top:1px solid #555;padding:.6em 0}\n"
    ".kind{background:#3a5a8a;border-radius:3px;padding:0 5px;margin-right:6px}\n"
    ".outcome{color:#c8c8a0;margin:.2em 0 .5em}.why{color:#ffb070}\n"
    ".pair{display:flex;flex-wrap:wrap;gap:1.5em;align-items:flex-start}\n"
    "figure{margin:0}figcaption{color:#a0a0a0;font-size:.9em;margin-bottom:3px}\n"
    "del{text-decoration:line-through;text-decoration-color:#ff3030;"
    "text-decoration-thickness:2px;background:#5c0a0a;color:#ff9090}\n"
    "pre.ansi del{background:none;outline:1px solid #ff3030}\n"
    "ul.lines{font-family:'DejaVu Sans Mono','Cascadia Mono',Consolas,monospace;"
    "padding-left:1.2em}\n";

// What each byte is in the page's text: its glyph, or the reference of one
// of the markup's own characters.
struct EscapeTable {
  EscapeTable() {
    for (int byte = 0; byte < 256; ++byte)
      forms[byte] = cp437_utf8(static_cast<unsigned char>(byte));
    forms[static_cast<unsigned char>('&')] = "&amp;";
    forms[static_cast<unsigned char>('<')] = "&lt;";
    forms[static_cast<unsigned char>('>')] = "&gt;";
    forms[static_cast<unsigned char>('"')] = "&quot;";
    forms[static_cast<unsigned char>('\'')] = "&#39;";
  }
  std::string_view forms[256];
};

void append_escaped(std::string& out, unsigned char byte) {
  static const EscapeTable table;
  out += table.forms[byte];
}

bool in_marks(const std::vector<MarkSpan>& marks, std::size_t& next, std::size_t offset) {
  while (next < marks.size() && marks[next].end <= offset) ++next;
  return next < marks.size() && marks[next].begin <= offset;
}

// Plain CP437 lines, the marked bytes in <del>, closed at each line end.
void plain_lines(std::string& out, const PageText& text) {
  const std::string_view bytes = text.bytes;
  std::size_t next = 0;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool marked = in_marks(text.marks, next, i);
    const bool line_end =
        bytes[i] == '\n' || (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n');
    if (open && (!marked || line_end)) {
      out += "</del>";
      open = false;
    }
    if (line_end) {
      out += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == (bytes[i] == '\n' ? '\r' : '\n')) ++i;
      continue;
    }
    if (marked && !open) {
      out += "<del>";
      open = true;
    }
    append_escaped(out, static_cast<unsigned char>(bytes[i]));
  }
  if (open) out += "</del>";
}

// The cells row by row, a run of one colour pair a <span>, marked runs in
// <del>.
void ansi_rows(std::string& out, const PageText& text) {
  const AnsiScreen screen = draw_ansi(text.bytes, text.marks);
  for (std::size_t row = 0; row < screen.rows(); ++row) {
    std::size_t column = 0;
    while (column < screen.width) {
      const Cell& first = screen.at(row, column);
      std::size_t end = column + 1;
      while (end < screen.width && screen.at(row, end).fg == first.fg &&
             screen.at(row, end).bg == first.bg && screen.at(row, end).marked == first.marked) {
        ++end;
      }
      if (first.marked) out += "<del>";
      const bool plain = first.fg == 7 && first.bg == 0;
      if (!plain) {
        out +=
            "<span class=\"f" + std::to_string(first.fg) + " b" + std::to_string(first.bg) + "\">";
      }
      for (std::size_t c = column; c < end; ++c) append_escaped(out, screen.at(row, c).glyph);
      if (!plain) out += "</span>";
      if (first.marked) out += "</del>";
      column = end;
    }
    out += '\n';
  }
}

void figure(std::string& out, std::string_view caption, const PageText& text) {
  out.reserve(out.size() + 2 * text.bytes.size() + 256);
  out += "<figure><figcaption>";
  out += caption;
  out += ", " + std::to_string(text.bytes.size()) + (text.bytes.size() == 1 ? " byte" : " bytes");
  out += "</figcaption>";
  const bool ansi = text.form == PageText::Form::kAnsi && text.refused.empty();
  if (!text.refused.empty()) {
    out += "<p class=\"why\">shown as text: ";
    out += html_text(text.refused);
    out += "</p>";
  }
  out += ansi ? "<pre class=\"screen ansi\">" : "<pre class=\"screen\">";
  if (ansi) {
    ansi_rows(out, text);
  } else {
    plain_lines(out, text);
  }
  out += "</pre></figure>\n";
}

void line_items(std::string& out, const std::vector<PageLine>& lines) {
  out += "<ul class=\"lines\">\n";
  for (const PageLine& line : lines) {
    out += "<li><span class=\"kind\">" + html_text(line.kind) + "</span>" + html_text(line.path);
    if (!line.outcome.empty()) out += ": " + html_text(line.outcome);
    out += "</li>\n";
  }
  out += "</ul>\n";
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string head(const Page& page) {
  std::string out(kHead);
  out += "<title>" + html_text(page.title) + "</title>\n<style>\n";
  out += kStyle;
  for (int i = 0; i < 16; ++i) {
    out += ".f" + std::to_string(i) + "{color:" + std::string(kPalette[i]) + "}.b" +
           std::to_string(i) + "{background:" + std::string(kPalette[i]) + "}\n";
  }
  out += "</style>\n</head>\n<body>\n<header>\n<h1>" + html_text(page.title) + "</h1>\n";
  out += "<table class=\"counts\"><tbody>\n";
  for (const PageCount& count : page.counts) {
    out += "<tr><th>" + html_text(count.what) + "</th><td class=\"n\">" +
           std::to_string(count.count) + "</td></tr>\n";
  }
  out += "</tbody></table>\n<h2>What the list cut</h2>\n";

  std::vector<const ListLineEffect*> cut, dead;
  for (const ListLineEffect& line : page.list_lines) {
    (line.descriptions > 0 ? cut : dead).push_back(&line);
  }
  std::stable_sort(cut.begin(), cut.end(), [](const ListLineEffect* a, const ListLineEffect* b) {
    return a->descriptions != b->descriptions ? a->descriptions > b->descriptions
                                              : a->occurrences > b->occurrences;
  });
  if (cut.empty()) {
    out += "<p>No list line cut anything.</p>\n";
  } else {
    out +=
        "<table class=\"cuts\"><thead><tr><th>list line</th><th>descriptions</th>"
        "<th>occurrences</th><th>text</th></tr></thead><tbody>\n";
    for (const ListLineEffect* line : cut) {
      out += "<tr><td class=\"n\">" + std::to_string(line->number) + "</td><td class=\"n\">" +
             std::to_string(line->descriptions) + "</td><td class=\"n\">" +
             std::to_string(line->occurrences) + "</td><td><code>" + html_text(line->text) +
             "</code></td></tr>\n";
    }
    out += "</tbody></table>\n";
  }
  if (!dead.empty()) {
    out += "<details class=\"dead\"><summary>" +
           plural(dead.size(), "list line cut nothing", "list lines cut nothing") +
           "</summary>\n<table class=\"dead\"><tbody>\n";
    for (const ListLineEffect* line : dead) {
      out += "<tr><td class=\"n\">" + std::to_string(line->number) + "</td><td><code>" +
             html_text(line->text) + "</code></td></tr>\n";
    }
    out += "</tbody></table></details>\n";
  }
  out += "</header>\n<main>\n";
  return out;
}

std::string section(const PageSection& section) {
  std::string out = "<section class=\"d\">\n<h2><span class=\"kind\">" + html_text(section.kind) +
                    "</span><span class=\"path\">" + html_text(section.path) + "</span></h2>\n";
  out += "<p class=\"outcome\">" + html_text(section.outcome) + "</p>\n<div class=\"pair\">\n";
  figure(out, "old text", section.old_text);
  figure(out, "new text", section.new_text);
  if (section.has_comment) {
    figure(out, "old comment", section.old_comment);
    figure(out, "new comment", section.new_comment);
  }
  out += "</div>\n</section>\n";
  return out;
}

std::string tail(const Page& page) {
  std::string out = "</main>\n<footer>\n";
  if (!page.left_as_they_are.empty()) {
    out += "<h2>" + plural(page.left_as_they_are.size(), "left as it is", "left as they are") +
           "</h2>\n";
    line_items(out, page.left_as_they_are);
  }
  if (!page.not_cut.empty()) {
    out += "<details class=\"not-cut\"><summary>" +
           plural(page.not_cut.size(), "description", "descriptions") +
           " without a cut</summary>\n";
    line_items(out, page.not_cut);
    out += "</details>\n";
  }
  out += "</footer>\n</body>\n</html>\n";
  return out;
}

}  // namespace

std::string html_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char byte : bytes) append_escaped(out, static_cast<unsigned char>(byte));
  return out;
}

void write_page(const Page& page, const std::function<void(std::string_view)>& out) {
  out(head(page));
  for (const PageSection& one : page.sections) out(section(one));
  out(tail(page));
}

std::string page_text(const Page& page) {
  std::string text;
  write_page(page, [&](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace quorvine::report
