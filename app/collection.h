#pragma once
// A collection listed in one run: every file of the files and folders the command line names,
// each read as --rom reads it, on all cores, the output in their order.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace fdpt {

// A file to list, or a path that could not be walked (then `error` says why).
struct CollectionFile {
  std::string path;
  std::string error;
};

// The files of `operands` in order: a file as it is named, a folder walked recursively in name
// order (files only; links to folders are not followed, links to files are). The later pieces
// of a recovery set whose first piece (.BIO) is among them are left out: the set is listed once.
std::vector<CollectionFile> collectionFiles(const std::vector<std::string>& operands);

// What one file of a collection gives: its text or JSON line, and its message when it cannot
// be read.
struct CollectionEntry {
  std::string out;
  std::string message;  // for stderr (after the prefix), empty when the file was read
};

CollectionEntry listCollectionFile(const CollectionFile& file, const Options& options);

// Lists `files` on `workers` threads, at most a few files per thread in flight, and hands each
// entry to `emit` in the files' order; `progress` is told how many are done, from the calling
// thread. An exception from `emit` stops the run and is thrown on.
void listCollectionInOrder(const std::vector<CollectionFile>& files, const Options& options, unsigned workers,
                           const std::function<void(const CollectionEntry&)>& emit,
                           const std::function<void(std::size_t done)>& progress);

}  // namespace fdpt
