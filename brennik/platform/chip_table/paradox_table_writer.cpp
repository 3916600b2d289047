/*
 * Writes a new Paradox table through pxlib from field specs and rows of texts. writeParadoxTable
 * checks the specs, creates the file, builds pxlib's field list, creates the table on the open
 * FILE and sets its code page. Each row then becomes a RecordValues, whose pxval_t array and text
 * buffers stay alive for the PX_insert_record call that reads them. The PxDocument is closed and
 * destroyed before the FILE is flushed and closed, so errors from the last writes are caught as
 * well.
 */
#include "brennik/platform/chip_table/paradox_table_writer.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "brennik/platform/chip_table/cp1251.h"
#include "brennik/platform/chip_table/px_document.h"

namespace brennik::chip_table {
namespace {

// Closes the FILE on error paths only; the success path closes it itself so the result can be
// checked.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole text must be a decimal integer: from_chars accepts no leading spaces or '+', and any
// trailing character leaves end short of the text's end.
long parseInteger(const std::string& text, long low, long high, const std::string& field) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw ParadoxWriteError("field " + field + ": \"" + text + "\" is not an integer from " + std::to_string(low) +
                            " to " + std::to_string(high));
  }
  return value;
}

double parseNumber(const std::string& text, const std::string& field) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw ParadoxWriteError("field " + field + ": \"" + text + "\" is not a number");
  }
  return value;
}

// Only six types pass, and these are the ones RecordValues::set converts; an Alpha also needs a
// length that fits its size byte.
void checkSpec(const ParadoxFieldSpec& spec) {
  switch (spec.type) {
    case ParadoxType::Alpha:
      if (spec.length < 1 || spec.length > 255) throw ParadoxWriteError("field " + spec.name + ": bad alpha length");
      return;
    case ParadoxType::Short: case ParadoxType::Long: case ParadoxType::Number: case ParadoxType::Currency:
    case ParadoxType::Logical:
      return;
    default:
      throw ParadoxWriteError("field " + spec.name + ": type not supported for writing");
  }
}

// One record's values, owning the bytes that pxlib copies from.
class RecordValues {
 public:
  // values_ and texts_ are sized once here and never grow, so the pointers taken into them stay
  // valid while the object lives.
  RecordValues(const std::vector<ParadoxFieldSpec>& fields, const ParadoxRow& row)
      : values_(fields.size()), texts_(fields.size()) {
    if (row.size() != fields.size()) {
      throw ParadoxWriteError("a row has " + std::to_string(row.size()) + " values for " +
                              std::to_string(fields.size()) + " fields");
    }
    for (std::size_t i = 0; i < fields.size(); ++i) set(i, fields[i], row[i]);
    for (pxval_t& value : values_) pointers_.push_back(&value);
  }
  pxval_t** get() { return pointers_.data(); }

 private:
  void set(std::size_t i, const ParadoxFieldSpec& spec, const std::optional<std::string>& text) {
    pxval_t& value = values_[i];
    // Zeroed first, so whatever is not set below is zero, including a NULL field's value.
    std::memset(&value, 0, sizeof value);
    value.type = static_cast<int>(spec.type);
    if (!text) {
      value.isnull = 1;
      return;
    }
    switch (spec.type) {
      case ParadoxType::Alpha:
        // pxlib overruns the record on a text longer than its field.
        texts_[i] = utf8ToCp1251(*text);
        // The text is cut by bytes after conversion, so a length of 10 keeps the first 10 bytes of
        // the Windows-1251 text.
        if (texts_[i].size() > static_cast<std::size_t>(spec.length)) texts_[i].resize(static_cast<std::size_t>(spec.length));
        value.value.str.val = texts_[i].data();
        value.value.str.len = static_cast<int>(texts_[i].size());
        break;
      case ParadoxType::Short:
        // The range excludes the type's lowest value, so a Short takes -32767 to 32767.
        value.value.lval = parseInteger(*text, std::numeric_limits<short>::min() + 1, std::numeric_limits<short>::max(), spec.name);
        break;
      case ParadoxType::Long:
        value.value.lval = parseInteger(*text, std::numeric_limits<int>::min() + 1, std::numeric_limits<int>::max(), spec.name);
        break;
      case ParadoxType::Number:
      case ParadoxType::Currency:
        value.value.dval = parseNumber(*text, spec.name);
        break;
      case ParadoxType::Logical:
        // Case matters: only the exact texts True and False are accepted.
        if (*text != "True" && *text != "False") throw ParadoxWriteError("field " + spec.name + ": not True or False");
        value.value.lval = *text == "True" ? 1 : 0;
        break;
      default:
        break;
    }
  }

  std::vector<pxval_t> values_;
  std::vector<std::string> texts_;
  std::vector<pxval_t*> pointers_;
};

}  // namespace

void writeParadoxTable(const std::string& path, const std::vector<ParadoxFieldSpec>& fields,
                       const std::vector<ParadoxRow>& rows) {
  if (fields.empty() || fields.size() > 255) throw ParadoxWriteError("a table needs 1 to 255 fields");
  for (const ParadoxFieldSpec& spec : fields) checkSpec(spec);

  // Opening with w+b replaces any file already at path.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w+b"));
  if (!file) throw ParadoxWriteError("cannot create " + path + ": " + std::strerror(errno));
  {
    std::vector<std::string> names;
    for (const ParadoxFieldSpec& spec : fields) names.push_back(utf8ToCp1251(spec.name));
    PxDocument document;
    pxdoc_t* doc = document.get();
    // pxlib owns the field array from here on and frees it with the document.
    auto* pxFields = static_cast<pxfield_t*>(doc->malloc(doc, fields.size() * sizeof(pxfield_t), "field list"));
    if (pxFields == nullptr) throw ParadoxWriteError("out of memory");
    for (std::size_t i = 0; i < fields.size(); ++i) {
      pxFields[i].px_fname = PX_strdup(doc, names[i].c_str());
      pxFields[i].px_ftype = static_cast<char>(fields[i].type);
      // An Alpha field gets its spec length; every other supported type gets its fixed size, and
      // the length is ignored.
      pxFields[i].px_flen = static_cast<int>(recordBytesOf(fields[i].type, static_cast<std::uint8_t>(fields[i].length)));
      pxFields[i].px_fdc = 0;
    }
    if (PX_create_fp(doc, pxFields, static_cast<int>(fields.size()), file.get(), pxfFileTypNonIndexDB) < 0) {
      throw ParadoxWriteError("cannot create a table in " + path + ": " + document.error());
    }
    // Marked only after creation succeeds, so the destructor closes only a table that was actually
    // created.
    document.markOpen();
    // The header names the code page the texts are written in.
    if (PX_set_value(doc, "codepage", 1251.0F) < 0) {
      throw ParadoxWriteError("cannot set the code page of " + path + ": " + document.error());
    }
    for (const ParadoxRow& row : rows) {
      // One RecordValues per row, destroyed right after its insert.
      RecordValues values(fields, row);
      if (PX_insert_record(doc, values.get()) < 0) throw ParadoxWriteError("cannot write a record: " + document.error());
    }
    // Closed inside the scope so that pxlib's remaining writes reach the FILE before the fflush
    // below.
    document.close();
  }
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) {
    throw ParadoxWriteError("cannot write " + path + ": " + std::strerror(errno));
  }
  // release passes the FILE straight to fclose so its result can be checked and the deleter does
  // not close it a second time.
  if (std::fclose(file.release()) != 0) throw ParadoxWriteError("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace brennik::chip_table
