#include "listing/json_writer.h"

#include <cstdio>

namespace fdpt {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// How many bytes of a well-formed UTF-8 sequence start at `at` (1 to 4), or, when the bytes
// there are ill-formed, as a negative number the length of the part to replace.
int utf8Sequence(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;          // no overlong forms
    if (lead == 0xED) high = 0x9F;         // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;         // nothing past U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    const std::size_t i = at + static_cast<std::size_t>(k);
    if (i >= bytes.size()) return -k;
    const unsigned next = byte(i);
    const bool fits = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
    if (!fits) return -k;
  }
  return length;
}

void appendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
    out += escape;
    return;
  }
  out += static_cast<char>(c);
}

std::string addressText(FarAddress address) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(address.segment),
                static_cast<unsigned>(address.offset));
  return text;
}

// Writes one object at a time, the keys in the order given.
class JsonOut {
 public:
  std::string text;

  JsonOut& key(std::string_view name) {
    text += first_ ? "" : ", ";
    first_ = false;
    text += jsonString(name) + ": ";
    return *this;
  }
  JsonOut& number(std::uint64_t value) {
    text += std::to_string(value);
    return *this;
  }
  JsonOut& string(std::string_view value) {
    text += jsonString(value);
    return *this;
  }
  JsonOut& raw(std::string_view json) {
    text += json;
    return *this;
  }
  JsonOut& open() {
    text += "{";
    first_ = true;
    return *this;
  }
  JsonOut& close() {
    text += "}";
    first_ = false;
    return *this;
  }

 private:
  bool first_ = true;
};

std::string bytesArray(const DriveEntryBytes& bytes) {
  std::string text = "[";
  for (std::size_t at = 0; at < bytes.size(); ++at)
    text += (at ? ", " : "") + std::to_string(bytes[at]);
  return text + "]";
}

std::string entryObject(const DriveEntryBytes& bytes, EntryLayout layout) {
  JsonOut out;
  out.open();
  if (layout == EntryLayout::at) {
    const AtDriveEntry at = decodeAtEntry(bytes);
    out.key("cylinders").number(at.cylinders).key("heads").number(at.heads);
    out.key("write_precompensation").number(at.writePrecompensation).key("control").number(at.control);
    out.key("landing_zone").number(at.landingZone).key("sectors_per_track").number(at.sectorsPerTrack);
    out.key("capacity").number(at.capacity);
  } else {
    const XtDriveEntry xt = decodeXtEntry(bytes);
    out.key("cylinders").number(xt.cylinders).key("heads").number(xt.heads);
    out.key("reduced_write_current").number(xt.reducedWriteCurrent);
    out.key("write_precompensation").number(xt.writePrecompensation);
    out.key("ecc_burst").number(xt.eccBurst).key("control").number(xt.control);
    out.key("standard_timeout").number(xt.standardTimeout).key("format_timeout").number(xt.formatTimeout);
    out.key("check_timeout").number(xt.checkTimeout).key("capacity").number(xt.capacity);
  }
  return out.close().text;
}

std::string geometryObject(const DiskGeometry& geometry) {
  JsonOut out;
  out.open().key("cylinders").number(geometry.cylinders).key("heads").number(geometry.heads);
  out.key("sectors_per_track").number(geometry.sectorsPerTrack);
  return out.close().text;
}

std::string translatedValue(const DriveEntryBytes& bytes, EntryLayout layout) {
  const auto translated = layout == EntryLayout::at ? decodeTranslatedEntry(bytes) : std::nullopt;
  if (!translated) return "null";
  JsonOut out;
  out.open().key("logical").raw(geometryObject(translated->logical));
  out.key("physical").raw(geometryObject(translated->physical));
  out.key("checksum_ok").raw(translated->checksumOk ? "true" : "false");
  return out.close().text;
}

std::string sourceKind(ListingSourceKind kind) {
  switch (kind) {
    case ListingSourceKind::builtInAt: return "built-in-at";
    case ListingSourceKind::builtInXt: return "built-in-xt";
    case ListingSourceKind::memory: return "memory";
    case ListingSourceKind::rom: return "rom";
  }
  return "";
}

std::string foundText(TableFound found) {
  switch (found) {
    case TableFound::builtIn: return "built-in";
    case TableFound::given: return "given";
    case TableFound::scan: return "scan";
  }
  return "";
}

std::string driveObject(const ListedDrive& drive, EntryLayout layout) {
  JsonOut out;
  out.open().key("drive").number(static_cast<unsigned>(drive.drive));
  out.key("vector").number(static_cast<unsigned>(drive.vector));
  out.key("address").string(addressText(drive.pointer)).key("linear").number(drive.pointer.linear());
  out.key("type").raw(drive.type ? std::to_string(*drive.type) : "null");
  out.key("bytes").raw(bytesArray(drive.bytes));
  out.key("entry").raw(entryObject(drive.bytes, layout));
  out.key("translated").raw(translatedValue(drive.bytes, layout));
  return out.close().text;
}

std::string tableObject(const ListedTable& table, EntryLayout layout) {
  JsonOut out;
  out.open().key("address").string(addressText(table.location.address));
  out.key("linear").number(table.location.address.linear());
  out.key("found").string(foundText(table.location.found));
  std::string entries = "[";
  for (std::size_t index = 0; index < table.entries.size(); ++index) {
    JsonOut entry;
    entry.open().key("type").number(static_cast<unsigned>(firstTypeNumber(layout)) + index);
    entry.key("bytes").raw(bytesArray(table.entries[index]));
    entry.key("entry").raw(entryObject(table.entries[index], layout));
    entries += (index ? ",\n    " : "\n    ") + entry.close().text;
  }
  entries += table.entries.empty() ? "]" : "\n  ]";
  out.key("entries").raw(entries);
  return out.close().text;
}

}  // namespace

std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    const int sequence = utf8Sequence(bytes, at);
    if (sequence < 0) {
      out += replacementCharacter;
      at += static_cast<std::size_t>(-sequence);
    } else if (sequence == 1) {
      appendEscaped(out, static_cast<unsigned char>(bytes[at]));
      ++at;
    } else {
      out.append(bytes.substr(at, static_cast<std::size_t>(sequence)));
      at += static_cast<std::size_t>(sequence);
    }
  }
  return out + "\"";
}

std::string listingJson(const Listing& listing) {
  std::string files = "[";
  for (std::size_t index = 0; index < listing.source.files.size(); ++index)
    files += (index ? ", " : "") + jsonString(listing.source.files[index]);
  files += "]";
  JsonOut source;
  source.open().key("kind").string(sourceKind(listing.source.kind)).key("files").raw(files);

  std::string drives = "[";
  for (std::size_t index = 0; index < listing.drives.size(); ++index)
    drives += (index ? ",\n    " : "\n    ") + driveObject(listing.drives[index], listing.layout);
  drives += listing.drives.empty() ? "]" : "\n  ]";

  std::string text = "{\n  \"source\": " + source.close().text + ",\n";
  text += "  \"layout\": " + jsonString(listing.layout == EntryLayout::at ? "at" : "xt") + ",\n";
  text += "  \"drives\": " + drives + ",\n";
  text += "  \"table\": " + (listing.table ? tableObject(*listing.table, listing.layout) : "null") + "\n}\n";
  return text;
}

}  // namespace fdpt
