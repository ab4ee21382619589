/*
 * Condenses a Listing into one line, either plain text or a JSON object. Both forms take the
 * address, type count, container, date and fit from the same fields and share the helpers that
 * name the container and collect the usable types. They differ in how a missing value looks: words
 * such as "no table" in the text, null or 0 in the JSON.
 */
#include "listing/summary.h"

#include "listing/json_writer.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

// What names the source: the first piece of a set, both chips of a pair, the file, or the
// machine.
std::string sourceName(const ListingSource& source) {
  // No files means a built-in machine, and the calls below index files[0], so this case must leave
  // first.
  if (source.files.empty())
    return source.kind == SourceKind::builtInXt ? "the built-in XT" : "the built-in AT";
  // A recovery set may also have two pieces, so the count alone does not identify a chip pair.
  if (source.files.size() == 2 && !source.recoverySet)
    return fileNameInMessage(source.files[0]) + " and " + fileNameInMessage(source.files[1]);
  return fileNameInMessage(source.files[0]);
}

// Nothing for a table that was not decoded from a module; the text then says "raw" or "built in",
// the JSON null.
std::optional<std::string> containerFormat(const ListedTable& table) {
  if (table.origin && table.origin->module) return std::string(tableModuleFormat(*table.origin->module));
  return std::nullopt;
}

std::vector<int> usableTypes(const TableFit& fit) {
  std::vector<int> types;
  for (const UsableType& usable : fit.usable) types.push_back(usable.type);
  return types;
}

std::string typeList(const std::vector<int>& types) {
  if (types.empty()) return "none";
  std::string text;
  for (const int type : types) text += (text.empty() ? "" : ", ") + std::to_string(type);
  return text;
}

std::string jsonTypes(const std::vector<int>& types) {
  std::string text = "[";
  // The opening bracket is already in the text, so a size above 1 means a number has been written:
  // types 17 and 25 give [17, 25], none gives [].
  for (const int type : types) text += (text.size() > 1 ? ", " : "") + std::to_string(type);
  return text + "]";
}

std::string jsonOr(const std::optional<std::string>& text) { return text ? jsonString(*text) : "null"; }

}  // namespace

std::string summaryText(const Listing& listing) {
  std::string text = sourceName(listing.source) + ": ";
  if (const auto& table = listing.table) {
    const auto address = table->address;
    const std::size_t types = table->entries.size();
    text += (address ? farAddressText(*address) : std::string("no address")) + "; " + std::to_string(types) +
            (types == 1 ? " type; " : " types; ") +
            containerFormat(*table).value_or(listing.source.files.empty() ? "built in" : "raw");
  } else {
    // Type count and container are left out here, so a line without a table has fewer fields
    // between its semicolons.
    text += "no table";
  }
  text += "; " + listing.bios.date.value_or("no date");
  if (const auto& fit = listing.fit)
    text += "; exact " + typeList(fit->table.exact) + "; usable " + typeList(usableTypes(fit->table));
  return text + "\n";
}

std::string summaryJsonLine(const Listing& listing, std::optional<std::string_view> file) {
  std::string text = "{\"file\": " + (file ? jsonString(*file) : "null") + ", \"files\": [";
  for (std::size_t index = 0; index < listing.source.files.size(); ++index)
    text += (index > 0 ? ", " : "") + jsonString(listing.source.files[index]);
  text += "], \"address\": ";
  // Null both without a table and for a table that has no address in the first megabyte; "types"
  // tells them apart when the table has entries.
  const auto address = listing.table ? listing.table->address : std::nullopt;
  text += address ? jsonString(farAddressText(*address)) : "null";
  text += ", \"types\": " + std::to_string(listing.table ? listing.table->entries.size() : 0);
  text += ", \"container\": " + jsonOr(listing.table ? containerFormat(*listing.table) : std::nullopt);
  text += ", \"date\": " + jsonOr(listing.bios.date);
  // Without a disk to fit the key is absent, not null.
  if (const auto& fit = listing.fit)
    text += ", \"fit\": {\"exact\": " + jsonTypes(fit->table.exact) +
            ", \"usable\": " + jsonTypes(usableTypes(fit->table)) + "}";
  return text + "}\n";
}

}  // namespace fdpt
