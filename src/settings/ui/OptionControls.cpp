/*
 * Builds a drop-down list from its entries, without a parent yet.
 */
#include "settings/ui/OptionControls.h"

#include <QComboBox>

namespace settingsui {

QComboBox* ListOf(const QStringList& entries) {
    auto* list = new QComboBox;
    list->addItems(entries);
    return list;
}

} // namespace settingsui
