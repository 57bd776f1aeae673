#pragma once

#include "settings/Settings.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSlider;
class QSpinBox;

// The controls of the options window, each tied to one field of `Settings`.
// A binding takes its range from the field's key in the settings file, so a
// control shows and stores only what the settings reader would accept: a value
// outside the range is clamped as a hand-edited file would be.
class SettingsBindings {
  public:
    // Ticked exactly when the flag is on.
    void bind(QAbstractButton* checkBox, int64_t Settings::*field);
    // The track bar's range is the key's range.
    void bind(QSlider* slider, int64_t Settings::*field);
    // The spin box's range is the key's range.
    void bind(QSpinBox* spinBox, int64_t Settings::*field);
    // One entry per value of the key's range, the lowest value first.
    void bind(QComboBox* list, int64_t Settings::*field);
    // The buttons' ids in the group are the values; with no button selected
    // the setting stays as it was.
    void bind(QButtonGroup* options, int64_t Settings::*field);
    // Decimal digits only, as many as the upper bound has; empty reads as 0.
    void bindDigits(QLineEdit* edit, int64_t Settings::*field);
    // One line of at most kMaxTextLength characters.
    void bind(QLineEdit* edit, QString Settings::*field);
    // The entry of the text; a text that is none of the entries (a value
    // written into the file by hand) becomes one, so that it is kept.
    void bindText(QComboBox* list, QString Settings::*field);

    void load(const Settings& settings) const;
    void store(Settings& settings) const;

    static constexpr int kMaxTextLength = 60;

  private:
    struct Binding {
        std::function<void(const Settings&)> load;
        std::function<void(Settings&)> store;
    };
    std::vector<Binding> m_bindings;
};

// The value moved onto the range of the field's key (unchanged when the field
// has no key or no bounds).
int64_t ClampToKeyRange(int64_t Settings::*field, int64_t value);

// The text as one line the settings file and the PDF can hold: line breaks and
// other control characters become blanks, halves of broken character pairs go.
QString SingleLineText(const QString& text);
