#pragma once

// The rows of a list as one string of their names, for tables of steps that
// check the order and the ticks after each one.

#include "filelist/FileList.h"

#include <QString>

inline QString Names(const FileList& list) {
    QString result;
    for (const FileItem& item : list.items()) {
        result += item.name;
    }
    return result;
}

inline QString CheckedNames(const FileList& list) {
    QString result;
    for (int row = 0; row < list.count(); ++row) {
        if (list.isChecked(row)) {
            result += list.at(row).name;
        }
    }
    return result;
}
