// The document information of one listed file, read for the document-information dialog: the
// file name and the fields of the Info dictionary and the file header, in the dialog's order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/JobModel.h"

namespace core {

// The fields of a read, in the order the dialog shows them.
enum DocInfoField {
    DocFileName, // the name without the folder
    DocTitle,
    DocSubject,
    DocAuthor,
    DocKeywords,
    DocCreator,
    DocProducer,
    DocCreationDate, // as the engine's getDateString gives it
    DocModDate,
    DocPdfVersion, // of the file header, as the engine's getVersion gives it
    DocFieldCount
};

struct DocInfoRead {
    // The fields read before the read ended, in DocInfoField order: all of them when it ended well.
    std::vector<std::u16string> fields;
    // Set when the engine raised an error; fields then holds what was read before it.
    std::optional<int> errorCode;
    // True when the file was loaded; false (with no error code) when the load failed without
    // saying why, which the engine does not do today but the dialog must still survive.
    bool loaded = false;
};

// Opens the item's file (FolderPath followed by FileName) and reads its document information.
// The password recorded by the unlock is handed to the engine only when the item is Decrypted and
// the password is not empty. Nothing of the item is changed; the engine's objects are released on
// every path. Raises nothing.
DocInfoRead ReadDocInfo(const FileItem& item);

} // namespace core
