#pragma once
// What the memory of a run comes from: the one list, which the command line chooses from and
// the listing names.
namespace fdpt {

enum class SourceKind { builtInAt, builtInXt, memoryImage, rom };

}  // namespace fdpt
