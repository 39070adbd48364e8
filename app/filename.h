// The name a save panel proposes for a file a server sent: what the server suggested, made into a
// plain file name the way browsers do it.
#pragma once

#include <string>

// The characters of a suggested name (UTF-16, as the platform string holds them) turned into a
// UTF-8 file name that hides nothing and goes nowhere: no folder parts, no control, direction or
// separator characters, no leading dot, at most 255 bytes with the extension kept, and "download"
// when nothing usable is left.
std::string safeFileName(const std::u16string& suggested);

// The name of the file a download fills beside the chosen `name` until it is whole: the name with
// ".part" (".1.part" for n = 1, and so on), its end cut between characters so that the whole is
// still a file name of at most 255 bytes.
std::string partName(const std::string& name, int n);

// Finder's name for a second item of the same name in a folder: "report 2.txt" for n = 2, and so
// on, the number before the extension, the stem cut between characters so that the whole is still
// a file name of at most 255 bytes.
std::string numberedName(const std::string& name, int n);
