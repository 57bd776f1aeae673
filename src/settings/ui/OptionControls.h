#pragma once

#include <QStringList>
#include <cstdint>

class QComboBox;

// What the tabs of the options window share.
namespace settingsui {

// Room between the groups of controls inside a frame.
constexpr int kSectionGap = 12;
constexpr int kOptionIndent = 20;
// The PaperFormat of pages as large as their images.
constexpr int64_t kPaperless = 5;

QComboBox* ListOf(const QStringList& entries);

} // namespace settingsui
