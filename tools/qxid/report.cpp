#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "escape.h"
#include "explain_text.h"
#include "format_names.h"
#include "qxid/qxid.h"

namespace qxcli {
namespace {

// The answer in words: "Name (ext)", "unknown", or the failure.
std::string answerText(std::int32_t result, std::int32_t formatId, const std::string& name, const std::string& ext) {
  switch (result) {
    case QXID_RECOGNISED: {
      std::string text = name.empty() ? "format " + std::to_string(formatId) : name;
      if (!ext.empty()) text += " (" + ext + ")";
      return text;
    }
    case QXID_UNRECOGNISED: return "unknown";
    case QXID_READ_FAILED: return "cannot read";
    default: return "cannot open";  // 1888, or no stream could be made for the path
  }
}

// The MIME type stands in for the name; a failure keeps its words.
std::string lineAnswer(const Answer& a, NameForm names) {
  if (names != NameForm::display) {
    std::string type = mimeTypeOf(a, names == NameForm::mime);
    if (!type.empty()) return type;
  }
  return answerText(a.result, a.formatId, a.name, a.ext);
}

// An answer whose format the file's extension contradicts (the answer
// stands: it comes from the bytes). A member's extension is its own name's.
bool extensionMismatch(const Record& record) {
  const qx::CatalogueEntry* entry = entryOf(record.answer);
  const std::string& name = record.members.empty() ? record.path : record.members.back();
  return entry != nullptr && extensionContradicts(name, *entry);
}

// The path, and for a member the names inside it, each after a "!", as in
// "backup.zip!letters/rent.wpd"; each escaped for its form.
void appendChain(std::string& out, const Record& record, void (*append)(std::string&, std::string_view)) {
  append(out, record.path);
  for (const std::string& member : record.members) {
    out += '!';
    append(out, member);
  }
}

// JSON keeps the names apart, so that no "!" in a name can mislead.
void appendJsonMembers(std::string& out, const Record& record) {
  if (record.members.empty()) return;
  out += ",\"member\":[";
  for (std::size_t i = 0; i < record.members.size(); ++i) {
    if (i != 0) out += ',';
    appendJsonString(out, record.members[i]);
  }
  out += ']';
}

void appendJsonOrNull(std::string& out, const char* text) {
  if (text == nullptr || text[0] == '\0') {
    out += "null";
  } else {
    appendJsonString(out, text);
  }
}

void appendLine(std::string& out, const Record& record, bool withPath, bool explain, NameForm names) {
  const Answer& a = record.answer;
  if (withPath) {
    appendChain(out, record, appendForText);
    out += ": ";
  }
  appendForText(out, lineAnswer(a, names));
  if (explain) {
    const std::string rule = describeDecision(a.decision);
    if (!rule.empty()) out += " [" + rule + "]";
    if (extensionMismatch(record)) out += std::string(" [") + kExtensionMismatch + "]";
  }
  out += '\n';
}

void appendTsv(std::string& out, const Record& record, bool explain) {
  const Answer& a = record.answer;
  if (!record.identified) {  // a member or an archive that the scan passed over: no answer
    out += explain ? "\t\t\t\t\t" : "\t\t\t\t";
    appendChain(out, record, appendForTsv);
    out += "\t\t\n";
    return;
  }
  out += std::to_string(a.result) + '\t' + std::to_string(a.formatId) + '\t';
  appendForTsv(out, a.name);
  out += '\t';
  appendForTsv(out, a.ext);
  out += '\t';
  if (explain) {
    appendForTsv(out, describeDecision(a.decision));
    out += '\t';
  }
  appendChain(out, record, appendForTsv);
  // After the columns that readers already count on.
  const qx::CatalogueEntry* entry = entryOf(a);
  if (entry != nullptr) {
    out += '\t';
    appendForTsv(out, entry->mime);
    out += '\t';
    appendForTsv(out, entry->puid);
  } else {
    out += "\t\t";
  }
  out += '\n';
}

void appendJson(std::string& out, const Record& record, bool explain) {
  const Answer& a = record.answer;
  out += "{\"path\":";
  appendJsonString(out, record.path);
  appendJsonMembers(out, record);
  if (!record.identified) {  // a member or an archive that the scan passed over
    out += ",\"error\":";
    appendJsonString(out, record.problem);
    out += "}\n";
    return;
  }
  out += ",\"result\":" + std::to_string(a.result) + ",\"id\":" + std::to_string(a.formatId) + ",\"name\":";
  appendJsonString(out, a.name);
  out += ",\"ext\":";
  appendJsonString(out, a.ext);
  const qx::CatalogueEntry* entry = entryOf(a);
  out += ",\"mime\":";
  appendJsonOrNull(out, entry != nullptr ? entry->mime : nullptr);
  out += ",\"puid\":";
  appendJsonOrNull(out, entry != nullptr ? entry->puid : nullptr);
  if (explain) {
    const std::string rule = describeDecision(a.decision);
    out += ",\"rule\":";
    if (rule.empty()) {
      out += "null";
    } else {
      appendJsonString(out, rule);
    }
  }
  if (extensionMismatch(record)) {
    out += ",\"warning\":";
    appendJsonString(out, kExtensionMismatch);
  }
  if (!record.problem.empty()) {
    out += ",\"error\":";
    appendJsonString(out, record.problem);
  }
  out += "}\n";
}

}  // namespace

Report::Report(const Options& options, Progress& progress) : options_(options), progress_(progress) {}

void Report::writeLine(const std::string& line) {
  if (progress_.sharesStdout()) progress_.clear();
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void Report::writeProblem(const Record& record) {
  problems_ = true;
  std::string message = "qxid: ";
  appendChain(message, record, appendForText);
  message += ": ";
  appendForText(message, record.problem);
  message += '\n';
  progress_.clear();
  if (progress_.sharesStdout()) std::fflush(stdout);  // keep the terminal's lines in order
  std::fputs(message.c_str(), stderr);
}

void Report::emit(const Record& record) {
  ++done_;
  if (!record.identified) {
    ++skipped_;
    // The scan's passed-over members keep their place in the records.
    const bool asRecord = options_.format == OutputFormat::tsv || options_.format == OutputFormat::json;
    if (record.scanned && asRecord && !options_.quiet) {
      line_.clear();
      if (options_.format == OutputFormat::tsv) {
        appendTsv(line_, record, options_.explain);
      } else {
        appendJson(line_, record, options_.explain);
      }
      writeLine(line_);
    }
    writeProblem(record);
    progress_.advance(done_);
    return;
  }
  ++identified_;
  if (!record.members.empty()) ++inArchives_;
  const Answer& a = record.answer;
  if (options_.summary) {
    Tally& tally = tallies_[{a.result, a.formatId}];
    if (tally.count++ == 0) {
      tally.name = a.name;
      tally.ext = a.ext;
    }
  }
  if (!options_.quiet) {
    line_.clear();
    switch (options_.format) {
      case OutputFormat::lines: appendLine(line_, record, true, options_.explain, options_.names); break;
      case OutputFormat::brief: appendLine(line_, record, false, options_.explain, options_.names); break;
      case OutputFormat::tsv: appendTsv(line_, record, options_.explain); break;
      case OutputFormat::json: appendJson(line_, record, options_.explain); break;
    }
    writeLine(line_);
  }
  if (!record.problem.empty()) writeProblem(record);
  progress_.advance(done_);
}

void Report::writeSummary() {
  struct Row {
    TallyKey key;
    const Tally* tally;
  };
  std::vector<Row> rows;
  for (const auto& [key, tally] : tallies_) rows.push_back({key, &tally});
  // Most frequent first; ties in the order of result and format ID.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.tally->count > y.tally->count; });

  std::string out;
  switch (options_.format) {
    case OutputFormat::json: {
      out += "{\"summary\":{\"files\":" + std::to_string(identified_) + ",\"skipped\":" + std::to_string(skipped_) +
             ",\"in_archives\":" + std::to_string(inArchives_) + ",\"formats\":[";
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i != 0) out += ',';
        out += "{\"result\":" + std::to_string(rows[i].key.first) + ",\"id\":" + std::to_string(rows[i].key.second) +
               ",\"name\":";
        appendJsonString(out, rows[i].tally->name);
        out += ",\"ext\":";
        appendJsonString(out, rows[i].tally->ext);
        out += ",\"count\":" + std::to_string(rows[i].tally->count) + '}';
      }
      out += "]}}\n";
      break;
    }
    case OutputFormat::tsv:
      // count, result, format ID, name, extension: the per-file columns it sums.
      for (const Row& row : rows) {
        out += std::to_string(row.tally->count) + '\t' + std::to_string(row.key.first) + '\t' +
               std::to_string(row.key.second) + '\t';
        appendForTsv(out, row.tally->name);
        out += '\t';
        appendForTsv(out, row.tally->ext);
        out += '\n';
      }
      break;
    case OutputFormat::lines:
    case OutputFormat::brief: {
      if (!options_.quiet && identified_ != 0) out += '\n';
      char cells[48];
      std::snprintf(cells, sizeof cells, "%9s  %5s  ", "files", "id");
      out += std::string(cells) + "format\n";
      const auto appendRow = [&](std::size_t count, const std::string& id, const std::string& text) {
        std::snprintf(cells, sizeof cells, "%9zu  %5s  ", count, id.c_str());
        out += cells;
        appendForText(out, text);
        out += '\n';
      };
      for (const Row& row : rows) {
        const bool recognised = row.key.first == QXID_RECOGNISED;
        appendRow(row.tally->count, recognised ? std::to_string(row.key.second) : "-",
                  answerText(row.key.first, row.key.second, row.tally->name, row.tally->ext));
      }
      if (skipped_ != 0) appendRow(skipped_, "-", "skipped");
      std::snprintf(cells, sizeof cells, "%9zu  %5s  ", identified_ + skipped_, "");
      out += std::string(cells) + "in all\n";
      if (inArchives_ != 0) appendRow(inArchives_, "", "of them inside archives");
      break;
    }
  }
  writeLine(out);
}

void Report::finish() {
  progress_.clear();
  if (options_.summary) writeSummary();
}

int Report::exitStatus() const {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "qxid: write error: %s\n", std::strerror(errno));
    return 1;
  }
  return problems_ ? 1 : 0;
}

}  // namespace qxcli
