/*
 * Turns a listing into JSON, either as an indented text or as one compact line that starts with
 * the file's name. Both forms come from listingObject, which walks the source, BIOS, drives,
 * notes, table and fit in a fixed order and hands one JsonText to the helpers. That object tracks
 * the commas, so a helper must close what it opens and write one value after a key. Entries, which
 * are many, go through a JsonPiece into a fixed buffer and are appended in one go. Strings pass
 * through appendJsonString, which keeps the output valid UTF-8 whatever bytes come in.
 */
#include "listing/json_writer.h"

#include <charconv>
#include <vector>

#include "listing/fit.h"
#include "listing/json_text.h"
#include "text/digits.h"
#include "text/utf8.h"

namespace fdpt {

namespace {

// U+FFFD in UTF-8.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

void appendUnicodeEscape(std::string& out, unsigned char c) {
  char escape[6] = {'\\', 'u', '0', '0'};
  writeHex(escape + 4, c, 2, HexLetters::lower);
  out.append(escape, sizeof escape);
}

void appendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  // JSON demands escapes only below 0x20; DEL is escaped as well, being a control character.
  if (c < 0x20 || c == 0x7F) {
    appendUnicodeEscape(out, c);
    return;
  }
  out += static_cast<char>(c);
}

// Printable ASCII but the quote and the backslash: written as it is.
bool isPlainJsonCharacter(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

}  // namespace

// Takes the bytes as runs of plain characters and, between them, one UTF-8 sequence at a time. An
// empty input gives just the two quotes.
void appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  for (std::size_t at = 0; at < bytes.size();) {
    // A run of plain characters, most of any name or note, in one append.
    std::size_t plain = at;
    while (plain < bytes.size() && isPlainJsonCharacter(static_cast<unsigned char>(bytes[plain]))) ++plain;
    if (plain != at) {
      out.append(bytes.substr(at, plain - at));
      at = plain;
      continue;
    }
    // A positive result is used as the length of a character, a negative one as the number of bad
    // bytes that one replacement character stands for. Zero would stop the loop from advancing.
    const int sequence = utf8Sequence(bytes, at);
    if (sequence < 0) {
      out += replacementCharacter;
      at += static_cast<std::size_t>(-sequence);
    } else if (sequence == 1) {
      // Plain characters were taken above, so only a quote, a backslash, a control or DEL gets
      // here.
      appendEscaped(out, static_cast<unsigned char>(bytes[at]));
      ++at;
    } else if (sequence == 2 && static_cast<unsigned char>(bytes[at]) == 0xC2 &&
               static_cast<unsigned char>(bytes[at + 1]) < 0xA0) {
      // U+0080..U+009F, the C1 controls: a terminal may take U+009B as the start of a sequence.
      appendUnicodeEscape(out, static_cast<unsigned char>(bytes[at + 1]));
      at += 2;
    } else {
      out.append(bytes.substr(at, static_cast<std::size_t>(sequence)));
      at += static_cast<std::size_t>(sequence);
    }
  }
  out += '"';
}

namespace {

// The most one entry's JSON takes, an XT entry's 11 numbers of up to 20 digits with their keys and
// the 16 bytes with its type, "reserved" and the brackets (about 600 bytes), with room to spare.
constexpr std::size_t entryRoom = 1024;

// JsonPiece does not check its room, so a field added here must still fit entryRoom together with
// what writeTable puts around the entry. close() leaves the piece expecting a comma, which the
// "reserved" key after a table entry needs.
void putEntry(JsonPiece& json, const DriveEntryBytes& bytes, EntryLayout layout) {
  json.open('{');
  if (layout == EntryLayout::at) {
    const AtDriveEntry at = decodeAtEntry(bytes);
    json.field("cylinders", at.cylinders)
        .field("heads", at.heads)
        .field("write_precompensation", at.writePrecompensation)
        .field("control", at.control)
        .field("landing_zone", at.landingZone)
        .field("sectors_per_track", at.sectorsPerTrack)
        .field("capacity", at.capacity);
  } else {
    const XtDriveEntry xt = decodeXtEntry(bytes);
    // The sectors are not in the entry's bytes: every XT drive has 17, which its capacity counts with.
    json.field("cylinders", xt.cylinders)
        .field("heads", xt.heads)
        .field("reduced_write_current", xt.reducedWriteCurrent)
        .field("write_precompensation", xt.writePrecompensation)
        .field("ecc_burst", xt.eccBurst)
        .field("control", xt.control)
        .field("standard_timeout", xt.standardTimeout)
        .field("format_timeout", xt.formatTimeout)
        .field("check_timeout", xt.checkTimeout)
        .field("sectors_per_track", xtSectorsPerTrack)
        .field("capacity", xt.capacity);
  }
  json.close('}');
}

void writeGeometry(JsonText& json, const DiskGeometry& geometry) {
  json.open('{').key("cylinders").number(geometry.cylinders).key("heads").number(geometry.heads);
  json.key("sectors_per_track").number(geometry.sectorsPerTrack).close('}');
}

// Gives null for an XT entry without trying to decode it, and for an AT entry that holds no
// translation.
void writeTranslated(JsonText& json, const DriveEntryBytes& bytes, EntryLayout layout) {
  const auto translated = layout == EntryLayout::at ? decodeTranslatedEntry(bytes) : std::nullopt;
  if (!translated) {
    json.literal("null");
    return;
  }
  json.open('{').key("logical");
  writeGeometry(json, translated->logical);
  json.key("physical");
  writeGeometry(json, translated->physical);
  json.key("checksum_ok").literal(translated->checksumOk ? "true" : "false").close('}');
}

std::string_view sourceKind(SourceKind kind) {
  switch (kind) {
    case SourceKind::builtInAt:
      return "built-in-at";
    case SourceKind::builtInXt:
      return "built-in-xt";
    case SourceKind::memoryImage:
      return "memory";
    case SourceKind::rom:
      return "rom";
  }
  return "";
}

std::string_view foundText(TableFound found) {
  switch (found) {
    case TableFound::builtIn:
      return "built-in";
    case TableFound::given:
      return "given";
    case TableFound::scan:
      return "scan";
  }
  return "";
}

void writeBios(JsonText& json, const BiosIdentity& bios) {
  const auto text = [&](const std::optional<std::string>& value) {
    if (value)
      json.string(*value);
    else
      json.literal("null");
  };
  json.open('{').key("date");
  text(bios.date);
  json.key("model");
  if (bios.model)
    json.number(*bios.model);
  else
    json.literal("null");
  json.key("model_name");
  // The name comes from the model byte. It is null when there is no byte or modelName has no name
  // for it.
  const auto name = bios.model ? modelName(*bios.model) : std::nullopt;
  text(name ? std::optional<std::string>(*name) : std::nullopt);
  json.key("name");
  text(bios.name);
  json.close('}');
}

void writeDrive(JsonText& json, const ListedDrive& drive, EntryLayout layout) {
  json.open('{').key("drive").number(static_cast<unsigned>(drive.drive));
  json.key("vector").number(static_cast<unsigned>(drive.vector));
  json.key("address").address(drive.pointer).key("linear").number(drive.pointer.linear());
  // A pointer of 0000:0000 counts as no drive, yet the bytes and the entry are still written, so
  // the keys do not depend on it.
  json.key("present").literal(drive.pointer == FarAddress{} ? "false" : "true");
  json.key("type");
  if (drive.type)
    json.number(static_cast<unsigned>(*drive.type));
  else
    json.literal("null");
  // key() has already put any comma, and the piece starts its own count, so it adds none in front
  // of the value.
  json.key("bytes").piece<entryRoom>([&](JsonPiece& piece) { piece.numbers(drive.bytes); });
  json.key("entry").piece<entryRoom>([&](JsonPiece& piece) { putEntry(piece, drive.bytes, layout); });
  json.key("translated");
  writeTranslated(json, drive.bytes, layout);
  json.close('}');
}

// The same five keys are written whether or not there is an origin or a module, with null for what
// is not known.
void writeContainer(JsonText& json, const std::optional<FoundTable>& origin) {
  json.open('{').key("format");
  if (origin && origin->module)
    json.string(tableModuleFormat(*origin->module));
  else
    json.literal("null");
  json.key("module");
  if (origin && origin->module)
    json.string(origin->module->name);
  else
    json.literal("null");
  json.key("module_offset");
  if (origin && origin->module)
    json.number(origin->offset);
  else
    json.literal("null");
  json.key("file_offset");
  // Within a module this is where the module lies in the file, and module_offset is the table's
  // place in it. Without a module the table's own offset is the file offset.
  if (origin)
    json.number(origin->module ? origin->module->fileOffset : origin->offset);
  else
    json.literal("null");
  json.key("layout");
  if (origin && origin->module && origin->module->setLayout)
    json.string(firmware::setLayoutName(*origin->module->setLayout));
  else
    json.literal("null");
  json.close('}');
}

// Writes two keys into the object the caller has open; without an address both are null.
void writeAddress(JsonText& json, std::optional<FarAddress> address) {
  json.key("address");
  if (address)
    json.address(*address).key("linear").number(address->linear());
  else
    json.literal("null").key("linear").literal("null");
}

void writeTable(JsonText& json, const ListedTable& table, EntryLayout layout) {
  json.open('{');
  writeAddress(json, table.address);
  json.key("found").string(foundText(table.found));
  json.key("container");
  writeContainer(json, table.origin);
  json.key("others").open('[');
  for (const OtherTable& other : table.others) {
    json.member().open('{');
    writeAddress(json, other.address);
    json.key("types").number(other.types).key("container");
    writeContainer(json, other.origin);
    json.close('}');
  }
  json.close(']');
  json.key("entries").open('[');
  for (std::size_t index = 0; index < table.entries.size(); ++index) {
    const DriveEntryBytes& bytes = table.entries[index];
    // The comma and the line start come from member(4), outside the piece. The buffer must hold
    // the whole entry: type, bytes, decoded fields and the reserved mark.
    json.member(4).piece<entryRoom>([&](JsonPiece& entry) {
      // Types are numbered from the layout's first number, so a first number of 1 makes index 46
      // type 47.
      entry.open('{').field("type", static_cast<unsigned>(firstTypeNumber(layout)) + index);
      entry.key("bytes").numbers(bytes).key("entry");
      putEntry(entry, bytes, layout);
      // An XT entry is never marked reserved, whatever its bytes.
      entry.key("reserved").boolean(layout == EntryLayout::at && isReservedEntry(bytes)).close('}');
    });
  }
  // Skipped for an empty table, which is then written as [].
  if (!table.entries.empty()) json.newline(2);
  json.close(']').close('}');
}

}  // namespace

std::string jsonString(std::string_view bytes) {
  std::string out;
  appendJsonString(out, bytes);
  return out;
}

namespace {

// Having a file name is what selects the compact form; the name then becomes the first key.
std::string listingObject(const Listing& listing, std::optional<std::string_view> file) {
  std::string text;
  // An estimate that saves regrowth, not a limit: 2 drives and 47 entries reserve 1024 + 256 * 49
  // = 13568 bytes.
  text.reserve(1024 + 256 * (listing.drives.size() + (listing.table ? listing.table->entries.size() : 0)));
  JsonText json(text, file.has_value());
  json.open('{');
  if (file) json.key("file").string(*file);
  json.member(2).literal("\"source\": ").open('{').key("kind").string(sourceKind(listing.source.kind));
  json.key("files").open('[');
  for (const std::string& name : listing.source.files) json.member().string(name);
  json.close(']').close('}');
  json.member(2).literal("\"bios\": ");
  writeBios(json, listing.bios);
  json.member(2).literal("\"layout\": ").string(listing.layout == EntryLayout::at ? "at" : "xt");
  json.member(2).literal("\"drives\": ").open('[');
  // member(4) runs before the body of writeDrive, so the comma and the new line come ahead of the
  // drive's brace.
  for (const ListedDrive& drive : listing.drives) writeDrive(json.member(4), drive, listing.layout);
  if (!listing.drives.empty()) json.newline(2);
  json.close(']');
  json.member(2).literal("\"notes\": ").open('[');
  for (const std::string& note : listing.notes) json.member().string(note);
  json.close(']');
  json.member(2).literal("\"table\": ");
  if (listing.table) {
    writeTable(json, *listing.table, listing.layout);
  } else {
    json.literal("null");
    // This key exists only beside a null table.
    json.member(2).literal("\"reason\": ").string(noTableReason(listing));
  }
  if (listing.fit) {
    json.member(2).literal("\"fit\": ");
    writeFitJson(json, *listing.fit);
  }
  // newline(0) does nothing in a compact text, but the final line end is a literal, so both forms
  // end with one.
  json.newline(0).close('}').literal("\n");
  return text;
}

}  // namespace

std::string listingJson(const Listing& listing) { return listingObject(listing, std::nullopt); }

std::string listingJsonLine(const Listing& listing, std::string_view file) {
  return listingObject(listing, file);
}

// Always compact, and "file" comes first as in listingJsonLine, so these lines can stand among
// listings; the "error" key tells them apart.
std::string fileErrorJsonLine(std::string_view file, std::string_view error) {
  std::string text;
  JsonText json(text, true);
  json.open('{').key("file").string(file).key("error").string(error).close('}').literal("\n");
  return text;
}

}  // namespace fdpt
