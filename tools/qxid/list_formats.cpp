#include "list_formats.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "escape.h"
#include "idfilpc/catalogue.h"
#include "idfilpc/format_text.h"

namespace qxcli {

void listFormats(OutputFormat format) {
  std::string out;
  for (const qx::CatalogueEntry& entry : qx::catalogue()) {
    // The same split as Recognize makes of the text.
    char name[qx::kFormatNameField] = "";
    char ext[qx::kFormatExtField] = "";
    qx::splitFormatText(entry.text, name, ext);
    const std::string nameText(name, strnlen(name, sizeof name));
    const std::string extText(ext, strnlen(ext, sizeof ext));
    out.clear();
    switch (format) {
      case OutputFormat::json:
        out += "{\"id\":" + std::to_string(entry.id) + ",\"name\":";
        appendJsonString(out, nameText);
        out += ",\"ext\":";
        appendJsonString(out, extText);
        out += "}\n";
        break;
      case OutputFormat::tsv:
        out += std::to_string(entry.id) + '\t';
        appendForTsv(out, nameText);
        out += '\t';
        appendForTsv(out, extText);
        out += '\n';
        break;
      case OutputFormat::lines:
      case OutputFormat::brief: {
        char id[16];
        std::snprintf(id, sizeof id, "%5u  ", static_cast<unsigned>(entry.id));
        out += id;
        appendForText(out, nameText);
        if (!extText.empty()) out += " (" + extText + ")";
        out += '\n';
        break;
      }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
}

}  // namespace qxcli
