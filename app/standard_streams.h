#pragma once
// The standard streams as the program found them at start.
namespace fdpt {

// Gives each of stdin, stdout and stderr that was closed at start a stand-in: a descriptor
// that reads as an empty input and refuses every write, as a closed stream would. Without it
// the first descriptor the program opens (the signal wake pipe, an image or ROM file) would
// take the free number and be read as the keys or written as the screen. So a closed stdin
// ends the dialogue at its first prompt, and a closed stdout fails the first write.
// Call first, before anything opens a descriptor.
void fillClosedStandardStreams();

// A reader of stdout or stderr that goes away shows as a failed write (EPIPE) instead of
// ending the process with SIGPIPE, so that --help, --version and every message end as
// quietly as the dialogue does. The dialogue's own signal handling keeps it so.
void ignoreBrokenPipes();

}  // namespace fdpt
